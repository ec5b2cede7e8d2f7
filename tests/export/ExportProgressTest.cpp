// The export window's writing as the user follows it: the status line counts the percent
// read, and an export called off leaves the earlier file exactly as it was.

#include "ExportTexts.h"
#include "FakeDesktop.h"
#include "TempFolder.h"
#include "archive/Record.h"
#include "export/TfrmExpMagazzino.h"
#include "root/Application.h"

#include <QDir>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// The writing reads the archive 256 cards at a time: it hears how far it has got at 0, 256,
// 512 ... 2048 and 2100 cards, ten times in all.
constexpr int kCards = 2100;
constexpr int kSteps = 10;

class ExportProgress : public ::testing::Test {
protected:
    ExportProgress() : app(desktop, folder.path()) {
        std::vector<archive::recordtype> cards;
        for (int i = 0; i < kCards; ++i)
            cards.push_back(CardWithCode(QStringLiteral("C%1").arg(i)));
        folder.writeCards(cards);
    }
    QStringList entries() const { return Entries(folder.path()); }

    TempFolder folder;
    FakeDesktop desktop;
    Application app;
};

struct Form {
    const char* name;
    int choice; // in the window's list of forms
    const char* file;
};

void PrintTo(const Form& form, std::ostream* os) {
    *os << form.name;
}

using expected::kCsvExportQuestion;
using expected::kExportQuestion;

const Form kForms[] = {
    {"xls", 0, "Magazzino.xls"},
    {"xlsx", 1, "Magazzino.xlsx"},
    {"csv", 2, "Magazzino.csv"},
};

class CalledOffExport : public ExportProgress,
                        public ::testing::WithParamInterface<std::tuple<Form, int>> {};

// Before the first card, half-way, and after the last card read: the earlier file stays
// as it was, no temporary file is left beside it, and the export neither says it is done
// nor offers to open anything.
TEST_P(CalledOffExport, LeavesTheEarlierFileAsItWas) {
    const auto& [form, step] = GetParam();
    const QString target = folder.file(QString::fromLatin1(form.file));
    WriteFile(target, "earlier export");
    TfrmExpMagazzino w(app);
    w.show();
    w.cboFormato.setSelected(form.choice);
    w.panInfo.setText("Esporta l'archivio in formato Microsoft Excel.");
    desktop.onPassStep = [&](ui::Form&) { return desktop.passSteps < step; };

    w.cmdEsporta.click();

    EXPECT_EQ(desktop.passSteps, step);
    EXPECT_EQ(ReadFile(target), "earlier export");
    QStringList expected{QStringLiteral("Magazzino.pro"), form.file};
    expected.sort();
    EXPECT_EQ(entries(), expected);
    // The CSV form is not called Excel.
    EXPECT_EQ(desktop.questions,
              std::vector<QString>{form.choice == 2 ? kCsvExportQuestion : kExportQuestion});
    EXPECT_TRUE(desktop.messages.empty());
    EXPECT_TRUE(desktop.opened.empty());
    EXPECT_TRUE(w.visible());
    EXPECT_FALSE(w.btnAnnulla.visible());
    EXPECT_EQ(w.panInfo.text(), "Esporta l'archivio in formato Microsoft Excel.");
}

INSTANTIATE_TEST_SUITE_P(Export, CalledOffExport,
                         ::testing::Combine(::testing::ValuesIn(kForms),
                                            ::testing::Values(1, 5, kSteps)),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param).name) + "_at_step_" +
                                    std::to_string(std::get<1>(test.param));
                         });

// While the file is written the status line counts the percent read and "Annulla" stands
// beside it; afterwards both are as before, and the file is whole.
TEST_F(ExportProgress, TheStatusLineCountsThePercentRead) {
    TfrmExpMagazzino w(app);
    w.show();
    w.panInfo.setText("Esporta l'archivio in formato Microsoft Excel.");
    QStringList lines;
    desktop.onPassStep = [&](ui::Form& form) {
        EXPECT_EQ(&form, &w);
        EXPECT_TRUE(w.btnAnnulla.visible());
        lines << w.panInfo.text();
        return true;
    };
    desktop.answers = {true, false};

    w.cmdEsporta.click();

    QStringList expected;
    for (const char* percent : {"0", "12", "24", "36", "48", "60", "73", "85", "97", "100"})
        expected << QStringLiteral("Esportazione dell'archivio in corso. Attendere... %1%")
                        .arg(QLatin1String(percent));
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(desktop.passes, std::vector<QString>{"frmExpMagazzino|btnAnnulla"});
    EXPECT_EQ(w.panInfo.text(), "Esporta l'archivio in formato Microsoft Excel.");
    EXPECT_FALSE(w.btnAnnulla.visible());
    const QByteArray file = ReadFile(folder.file("Magazzino.xls"));
    EXPECT_TRUE(file.endsWith("</html>"));
    EXPECT_EQ(file.count("<tr>"), 1 + kCards);
}

} // namespace
