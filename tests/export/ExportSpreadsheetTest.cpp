// The exported file opened by a real spreadsheet program: LibreOffice converts it to CSV
// and the cells must read as the user typed them, markup characters, the euro sign and
// characters outside Windows-1252 included.

#include "FakeDesktop.h"
#include "TempFolder.h"
#include "archive/Record.h"
#include "export/TfrmExpMagazzino.h"
#include "root/Application.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using archive::Field;

namespace {

// Fields separated by commas, each maybe in double quotes with "" for a quote inside.
QList<QStringList> ParseCsv(const QString& text) {
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row << field;
            field.clear();
        } else if (c == '\n') {
            rows << (row << field);
            row.clear();
            field.clear();
        } else if (c != '\r') {
            field += c;
        }
    }
    if (!field.isEmpty() || !row.isEmpty()) rows << (row << field);
    return rows;
}

TEST(ExportInSpreadsheet, LibreOfficeReadsTheCellsAsTyped) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) GTEST_SKIP() << "LibreOffice non installato";

    TempFolder folder;
    FakeDesktop desktop;
    Application app(desktop, folder.path());
    archive::recordtype card;
    card.set(Field::varCodice, "ABC");
    card.set(Field::varMarca, QStringLiteral("Società & Figli"));
    card.set(Field::varDescrizione, QStringLiteral("Cavo <USB> da € 5"));
    card.set(Field::varNote, QStringLiteral("“tra virgolette”"));
    folder.writeCards({card});
    TfrmExpMagazzino w(app);
    w.show();
    // Only an edit in the grid can hold characters the archive's code page has not.
    w.grdRecords.setCell(0, TfrmExpMagazzino::colAccessori, QStringLiteral("Ω ≤ 5 😀"));
    desktop.answers = {true, false};
    w.cmdEsporta.click();
    ASSERT_TRUE(desktop.messages.empty());

    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    QProcess p;
    p.setWorkingDirectory(work.path());
    // A profile of its own, so that a LibreOffice already open elsewhere does not take over.
    p.start(soffice,
            {"-env:UserInstallation=" + QUrl::fromLocalFile(work.filePath("profilo")).toString(),
             "--headless", "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1", "--outdir",
             work.path(), folder.file("Magazzino.xls")});
    ASSERT_TRUE(p.waitForFinished(180000)) << "LibreOffice did not finish";
    QFile csv(work.filePath("Magazzino.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << p.readAllStandardError().constData();
    const QList<QStringList> rows = ParseCsv(QString::fromUtf8(csv.readAll()));

    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0],
              (QStringList{"Codice articolo", "Tipologia", "Marca", "Modello", "Descrizione",
                           "Accessori", "Fornitore", "Recapiti", "Data acquisto",
                           "Estremi documento acquisto", QStringLiteral("Modalità ordine merce"),
                           "Giacenza", "Costo", "Valore", "Prezzo senza IVA", "Perc. IVA",
                           "Prezzo con IVA", "Collocazione in magazzino", "Note"}));
    QStringList data(19);
    data[0] = "ABC";
    data[2] = QStringLiteral("Società & Figli");
    data[4] = QStringLiteral("Cavo <USB> da € 5");
    data[5] = QStringLiteral("Ω ≤ 5 😀");
    data[18] = QStringLiteral("“tra virgolette”");
    EXPECT_EQ(rows[1], data);
}

} // namespace
