// The export window's band on screen, offscreen: each command a picture over its caption,
// side by side with the form of the file and none over another; "Salva con nome…" reaching
// the desktop's save dialog; and that dialog itself, whose extension follows the kind of
// file the user picks.

#include "export/TfrmExpMagazzino.h"
#include "qt/Binder.h"
#include "qt/QtDesktop.h"
#include "root/Application.h"
#include "support/FakeDesktop.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

TEST(ExportView, TheCommandsShowTheirCaptionsAndSaveAsOpensTheSaveDialog) {
    FakeDesktop desktop;
    TempFolder folder;
    desktop.documents = folder.path();
    Application app(desktop, folder.path());
    TfrmExpMagazzino form(app);
    qtview::DialogWindow win(form, nullptr);
    form.show();
    win.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));

    const struct {
        const char* name;
        const char* caption;
    } commands[] = {
        {"cmdImporta", "Importa\u2026"},
        {"cmdEsporta", "Esporta"},
        {"cmdSalvaConNome", "Salva con nome\u2026"},
        {"cmdGuida", "Guida"},
        {"cmdEsci", "Esci"},
    };
    auto* format = win.findChild<QComboBox*>(QStringLiteral("cboFormato"));
    ASSERT_NE(format, nullptr);
    // Left to right: the form of the file, then the commands in their order, each whole
    // inside the band and clear of the one before.
    QRect before = format->geometry();
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        auto* w = win.findChild<qtview::CommandImage*>(QString::fromLatin1(c.name));
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->look().captionBelow);
        EXPECT_EQ(w->look().caption, QString::fromUtf8(c.caption));
        const QFontMetrics metrics(qtview::CommandImage::CaptionBelowFont(w->look()));
        EXPECT_LE(metrics.horizontalAdvance(w->look().caption), w->width());
        EXPECT_GE(w->geometry().left(), before.right());
        EXPECT_LE(w->geometry().right(), w->parentWidget()->width());
        before = w->geometry();
    }
    // Every choice is shown whole in the format box.
    for (int i = 0; i < format->count(); ++i)
        EXPECT_LT(format->fontMetrics().horizontalAdvance(format->itemText(i)),
                  format->width() - 30)
            << format->itemText(i).toStdString();

    desktop.saveAnswers = {std::nullopt};
    QTest::mouseClick(win.findChild<qtview::CommandImage*>(QStringLiteral("cmdSalvaConNome")),
                      Qt::LeftButton);
    ASSERT_EQ(desktop.saveDialogs.size(), 1u);
    EXPECT_EQ(desktop.saveDialogs[0].name, QStringLiteral("Magazzino.xls"));
}

// The real save dialog: it opens in the folder given with the name proposed and the kinds
// listed by their captions; a name typed without an extension gets the extension of the
// kind the user picked last, and the answer says which kind that was. Cancelled, it gives
// nothing.
TEST(QtDesktopSaveDialog, ANameWithoutExtensionGetsTheKindPicked) {
    TempFolder folder;
    qtview::QtDesktop desktop;
    const std::vector<ui::FileType> types{
        {QStringLiteral("Excel 97-2003 (.xls)"), QStringLiteral(".xls")},
        {QStringLiteral("Excel (.xlsx)"), QStringLiteral(".xlsx")},
        {QString::fromUtf8("CSV per altri programmi (.csv)"), QStringLiteral(".csv")},
    };

    QStringList shown;
    QString openedIn;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no save dialog";
            if (QWidget* other = QApplication::activeModalWidget()) other->close();
            return;
        }
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* kinds = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        if (!name || !kinds) {
            ADD_FAILURE() << "the dialog has no name box or list of kinds";
            dialog->reject();
            return;
        }
        for (int i = 0; i < kinds->count(); ++i)
            shown << kinds->itemText(i);
        shown << kinds->currentText() << name->text();
        openedIn = dialog->directory().absolutePath();
        name->setText(QStringLiteral("scorte"));
        // From the CSV to the workbook, as the user picks it from the list.
        QTest::keyClick(kinds, Qt::Key_Up);
        QTest::keyClick(name, Qt::Key_Return);
    });
    const std::optional<ui::SaveChoice> choice = desktop.saveFile(
        QStringLiteral("Salva"), folder.path(), QStringLiteral("Magazzino.csv"), types, 2);

    EXPECT_EQ(shown,
              (QStringList{"Excel 97-2003 (.xls)", "Excel (.xlsx)",
                           QString::fromUtf8("CSV per altri programmi (.csv)"),
                           QString::fromUtf8("CSV per altri programmi (.csv)"), "Magazzino.csv"}));
    EXPECT_EQ(openedIn, QDir(folder.path()).absolutePath());
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->path, folder.file(QStringLiteral("scorte.xlsx")));
    EXPECT_EQ(choice->type, 1);

    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_FALSE(desktop.saveFile(QStringLiteral("Salva"), folder.path(),
                                  QStringLiteral("Magazzino.xls"), types, 0));
}

} // namespace
