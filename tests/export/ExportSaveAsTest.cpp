// "Salva con nome…" in the export window: the save dialog where it opens and what it
// proposes, the form taken from the name or from the kind chosen, the files it may not
// write, and the closing messages that name the file written, for this command and for
// the export into the data folder alike.

#include "ExportTexts.h"
#include "FakeDesktop.h"
#include "TempFolder.h"
#include "export/TfrmExpMagazzino.h"
#include "root/Application.h"
#include "ui/UnattendedDesktop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Typed out here, as the user reads it.
QString Replace(const QString& path) {
    return QString::fromUtf8("Il file\r\n") + path +
           QString::fromUtf8("\r\nesiste già.\r\n\r\nSi vuole sostituirlo?");
}

const QString kTitle = QString::fromUtf8("Salva l'archivio esportato con nome");

enum class Form { Xls, Xlsx, Csv };

// How each form begins, whatever its cells hold: the markup of the .xls, the zip of the
// .xlsx, the byte-order mark and first heading of the CSV.
Form FormOf(const QByteArray& file) {
    if (file.startsWith("<html")) return Form::Xls;
    if (file.startsWith("PK\x03\x04")) return Form::Xlsx;
    EXPECT_TRUE(file.startsWith("\xEF\xBB\xBF"
                                "Codice articolo;"))
        << file.left(40).toStdString();
    return Form::Csv;
}

class ExportSaveAs : public ::testing::Test {
protected:
    ExportSaveAs() : app(desktop, folder.path()) {
        desktop.documents = documents.path();
        folder.writeCards({CardWithCode("ABC"), CardWithCode("B-2")});
    }

    // A fresh export window, as the card window opens it.
    std::unique_ptr<TfrmExpMagazzino> window() {
        auto w = std::make_unique<TfrmExpMagazzino>(app);
        w->show();
        return w;
    }
    void saveAs(TfrmExpMagazzino& w, std::optional<FakeDesktop::SaveAnswer> answer) {
        desktop.saveAnswers = {std::move(answer)};
        w.cmdSalvaConNome.click();
    }
    QString inDocuments(const QString& name) const { return QDir(documents.path()).filePath(name); }

    TempFolder folder;
    QTemporaryDir documents;
    FakeDesktop desktop;
    Application app;
};

struct NameCase {
    const char* typed;
    int kind; // the kind chosen in the dialog; -1 leaves the one it opened with
    const char* written;
    Form form;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << '"' << c.typed << "\" kind " << c.kind;
}

class SavedForm : public ExportSaveAs, public ::testing::WithParamInterface<NameCase> {};

// The extension typed names the form, whatever kind is chosen; a name without one of the
// three gets the chosen kind's extension. The file is written at once (choosing it was
// the question), only there, and the closing question names it.
TEST_P(SavedForm, TheNameOrTheChosenKindSetsTheForm) {
    const NameCase& c = GetParam();
    auto w = window();
    desktop.answers = {false};

    saveAs(*w, FakeDesktop::SaveAnswer{QString::fromUtf8(c.typed), c.kind});

    const QString path = inDocuments(QString::fromUtf8(c.written));
    EXPECT_TRUE(desktop.messages.empty()) << desktop.messages.front().toStdString();
    EXPECT_EQ(desktop.questions, std::vector<QString>{expected::ExportDoneQuestion(path)});
    EXPECT_EQ(Entries(documents.path()), QStringList{QFileInfo(path).fileName()});
    EXPECT_EQ(FormOf(ReadFile(path)), c.form);
    // The workbook is compressed; the other two forms show the cards as they are.
    if (c.form != Form::Xlsx) {
        EXPECT_TRUE(ReadFile(path).contains("B-2"));
    }
    EXPECT_EQ(Entries(folder.path()), QStringList{"Magazzino.pro"});
    EXPECT_TRUE(desktop.opened.empty());
}

INSTANTIATE_TEST_SUITE_P(Names, SavedForm,
                         ::testing::Values(NameCase{"scorte.xls", -1, "scorte.xls", Form::Xls},
                                           NameCase{"scorte.xlsx", -1, "scorte.xlsx", Form::Xlsx},
                                           NameCase{"scorte.csv", -1, "scorte.csv", Form::Csv},
                                           // The name wins over the kind chosen, in either case.
                                           NameCase{"scorte.csv", 1, "scorte.csv", Form::Csv},
                                           NameCase{"Scorte.XLSX", 2, "Scorte.XLSX", Form::Xlsx},
                                           NameCase{"scorte", 0, "scorte.xls", Form::Xls},
                                           NameCase{"scorte", 1, "scorte.xlsx", Form::Xlsx},
                                           NameCase{"scorte", 2, "scorte.csv", Form::Csv},
                                           // A point that names no form stays part of the name.
                                           NameCase{"scorte.2024", 1, "scorte.2024.xlsx",
                                                    Form::Xlsx},
                                           NameCase{"scorte.", 2, "scorte.csv", Form::Csv}),
                         [](const auto& test) { return "case" + std::to_string(test.index); });

// The dialog proposes "Magazzino" in the form chosen in the window, and lists the three
// kinds in the window's order; it opens in the user's documents until a file has been
// saved elsewhere, then where the last one went, for every opening of the window in this
// session. A dialog called off, or a file that could not be written, moves nothing.
TEST_F(ExportSaveAs, TheDialogOpensInTheDocumentsThenWhereTheLastFileWent) {
    QTemporaryDir elsewhere;
    const QString unwritable = QDir(elsewhere.path()).filePath("manca/scorte.xls");

    auto w = window();
    w->cboFormato.setSelected(2);
    desktop.answers = {false};
    saveAs(*w, std::nullopt);
    saveAs(*w, FakeDesktop::SaveAnswer{unwritable});
    saveAs(*w, FakeDesktop::SaveAnswer{QDir(elsewhere.path()).filePath("scorte.xlsx")});
    w.reset();
    auto again = window();
    saveAs(*again, std::nullopt);

    ASSERT_EQ(desktop.saveDialogs.size(), 4u);
    const FakeDesktop::SaveDialog& first = desktop.saveDialogs[0];
    EXPECT_EQ(first.title, kTitle);
    EXPECT_EQ(first.name, "Magazzino.csv");
    EXPECT_EQ(first.type, 2);
    ASSERT_EQ(first.types.size(), 3u);
    const std::pair<const char*, const char*> kinds[] = {
        {"Excel 97-2003 (.xls)", ".xls"},
        {"Excel (.xlsx)", ".xlsx"},
        {"CSV per altri programmi (.csv)", ".csv"},
    };
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(first.types[i].caption, QString::fromUtf8(kinds[i].first));
        EXPECT_EQ(first.types[i].extension, QString::fromUtf8(kinds[i].second));
    }
    const std::vector<QString> folders{documents.path(), documents.path(), documents.path(),
                                       elsewhere.path()};
    for (size_t i = 0; i < folders.size(); ++i)
        EXPECT_EQ(desktop.saveDialogs[i].folder, folders[i]) << i;
    // The window's own choice is proposed again in the new opening.
    EXPECT_EQ(desktop.saveDialogs[3].name, "Magazzino.xls");
    EXPECT_EQ(desktop.saveDialogs[3].type, 0);
    EXPECT_EQ(desktop.messages, std::vector<QString>{expected::ExportFailure(unwritable)});
    EXPECT_EQ(Entries(elsewhere.path()), QStringList{"scorte.xlsx"});
    EXPECT_TRUE(Entries(documents.path()).isEmpty());
}

// Called off in the dialog, or at the question about a file the dialog did not name: no
// file is written or replaced, nothing is asked or said further.
TEST_F(ExportSaveAs, CancelledOrDeclinedWritesNothing) {
    const QString existing = inDocuments("scorte.xlsx");
    WriteFile(existing, "earlier file");
    auto w = window();

    saveAs(*w, std::nullopt);
    EXPECT_TRUE(desktop.questions.empty());

    desktop.answers = {false};
    saveAs(*w, FakeDesktop::SaveAnswer{"scorte", 1});
    EXPECT_EQ(desktop.questions, std::vector<QString>{Replace(existing)});

    EXPECT_EQ(ReadFile(existing), "earlier file");
    EXPECT_EQ(Entries(documents.path()), QStringList{"scorte.xlsx"});
    EXPECT_EQ(Entries(folder.path()), QStringList{"Magazzino.pro"});
    EXPECT_TRUE(desktop.messages.empty());
    EXPECT_TRUE(desktop.passes.empty());

    // Yes replaces it, and the export goes on to its closing question.
    desktop.answers = {true, false};
    saveAs(*w, FakeDesktop::SaveAnswer{"scorte", 1});
    EXPECT_EQ(desktop.questions, (std::vector<QString>{Replace(existing), Replace(existing),
                                                       expected::ExportDoneQuestion(existing)}));
    EXPECT_EQ(FormOf(ReadFile(existing)), Form::Xlsx);
}

// Neither the save dialog nor a link in the place of the export's own file may lead the
// export over one of the shop's data files: the command-line tool's refusal, with the
// file named, and the data files stay as they were.
TEST_F(ExportSaveAs, ADataFileIsRefusedAndStaysAsItWas) {
    // The stock book is a data file before its first movement too.
    const QString journal = folder.file("Movimenti.csv");
    const QByteArray archive = folder.readArchive();
    const QString link = inDocuments("archivio.xlsx");
    ASSERT_TRUE(QFile::link(folder.archivePath(), link));
    const QString defaultFile = folder.file("Magazzino.xls");
    ASSERT_TRUE(QFile::link(folder.archivePath(), defaultFile));
    auto w = window();

    saveAs(*w, FakeDesktop::SaveAnswer{journal});
    saveAs(*w, FakeDesktop::SaveAnswer{"archivio.xlsx"});
    w->cmdEsporta.click();

    const QString refusal = QString::fromUtf8(
        "Il file \"%1\" è %2 (%3): il programma non scrive mai un documento al suo posto. "
        "Indicare un altro file.");
    EXPECT_EQ(desktop.messages,
              (std::vector<QString>{
                  refusal.arg(journal, QString::fromUtf8("il registro dei movimenti di magazzino"),
                              "Movimenti.csv"),
                  refusal.arg(link, QString::fromUtf8("l'archivio delle schede"), "Magazzino.pro"),
                  refusal.arg(defaultFile, QString::fromUtf8("l'archivio delle schede"),
                              "Magazzino.pro")}));
    EXPECT_FALSE(QFileInfo::exists(journal));
    EXPECT_EQ(folder.readArchive(), archive);
    EXPECT_TRUE(desktop.passes.empty());
    // Only the export's first question was asked.
    EXPECT_EQ(desktop.questions.size(), 1u);
}

// The export into the data folder names its file too, in its closing question and in its
// failure, and opens it by its full path.
TEST_F(ExportSaveAs, TheDataFolderExportNamesItsFile) {
    auto w = window();
    w->cboFormato.setSelected(1);
    desktop.answers = {true, true};
    w->cmdEsporta.click();

    const QString xlsx = folder.file("Magazzino.xlsx");
    ASSERT_EQ(desktop.questions.size(), 2u);
    EXPECT_EQ(desktop.questions[1], expected::ExportDoneQuestion(xlsx));
    EXPECT_EQ(desktop.opened, std::vector<QString>{xlsx});

    const QString csv = folder.file("Magazzino.csv");
    ASSERT_TRUE(QDir(folder.path()).mkdir("Magazzino.csv"));
    w->cboFormato.setSelected(2);
    w->cmdEsporta.click();
    EXPECT_EQ(desktop.messages, std::vector<QString>{expected::ExportFailure(csv)});
}

// Where a desktop that knows no better opens the save dialog: the user's documents
// folder as their settings name it, when it is there, else their home folder.
TEST(DocumentsFolder, TheNamedDocumentsFolderWhenItIsThereElseTheHomeFolder) {
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", oldHome);
        qputenv("XDG_CONFIG_HOME", oldConfig);
    });
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(".config")));
    const ui::UnattendedDesktop desktop;

    EXPECT_EQ(desktop.documentsFolder(), home.path());
    ASSERT_TRUE(QDir(home.path()).mkdir("Documents"));
    EXPECT_EQ(desktop.documentsFolder(), home.filePath("Documents"));

    // An Italian account names its own.
    ASSERT_TRUE(QDir(home.path()).mkpath(".config"));
    WriteFile(home.filePath(".config/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"$HOME/Documenti\"\n");
    EXPECT_EQ(desktop.documentsFolder(), home.path());
    ASSERT_TRUE(QDir(home.path()).mkdir("Documenti"));
    EXPECT_EQ(desktop.documentsFolder(), home.filePath("Documenti"));
}

} // namespace
