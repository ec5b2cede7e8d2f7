#pragma once

// The spreadsheet file written out by hand, piece by piece, independently of the writer's
// own code, for the tests to compare its bytes with.

#include <QByteArray>
#include <QList>

namespace expected {

// Everything before the first data row: the Office namespaces, the worksheet options and
// the bold heading row with the file's own widths. "Modalità" is Windows-1252 (0xE0).
inline QByteArray Head() {
    return QByteArray(
        "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
        "xmlns:x=\"urn:schemas-microsoft-com:office:excel\" "
        "xmlns=\"http://www.w3.org/TR/REC-html40\">"
        "<head>"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">"
        "<!--[if gte mso 9]><xml>"
        "<x:ExcelWorkbook><x:ExcelWorksheets><x:ExcelWorksheet>"
        "<x:Name>Magazzino prodotti</x:Name>"
        "<x:WorksheetOptions><x:Selected/><x:Panes><x:Pane>"
        "<x:Number>1</x:Number><x:ActiveRow>3</x:ActiveRow>"
        "</x:Pane></x:Panes>"
        "<x:ProtectContents>False</x:ProtectContents>"
        "<x:ProtectObjects>False</x:ProtectObjects>"
        "<x:ProtectScenarios>False</x:ProtectScenarios>"
        "</x:WorksheetOptions></x:ExcelWorksheet></x:ExcelWorksheets></x:ExcelWorkbook>"
        "</xml><![endif]-->"
        "</head><body><table x:str><tr>"
        "<td style=\"text-align: left; font-weight: bold;\" width=250>Codice articolo</td>"
        "<td style=\"text-align: left; font-weight: bold;\" width=250>Tipologia</td>"
        "<td style=\"text-align: left; font-weight: bold;\" width=250>Marca</td>"
        "<td style=\"text-align: left; font-weight: bold;\" width=250>Modello</td>"
        "<td style=\"text-align: left; font-weight: bold;\" width=400>Descrizione</td>"
        "<td style=\"text-align: left; font-weight: bold;\" width=400>Accessori</td>"
        "<td style=\"text-align: left; font-weight: bold;\" width=250>Fornitore</td>"
        "<td style=\"text-align: left; font-weight: bold;\" width=250>Recapiti</td>"
        "<td style=\"text-align: left; font-weight: bold;\" width=200>Data acquisto</td>"
        "<td style=\"text-align: left; font-weight: bold;\" width=350>"
        "Estremi documento acquisto</td>"
        "<td style=\"text-align: left; font-weight: bold;\" width=350>"
        "Modalit\xE0 ordine merce</td>"
        "<td style=\"text-align: left; font-weight: bold;\" width=200>Giacenza</td>"
        "<td style=\"text-align: left; font-weight: bold;\" width=200>Costo</td>"
        "<td style=\"text-align: left; font-weight: bold;\" width=200>Valore</td>"
        "<td style=\"text-align: left; font-weight: bold;\" width=200>Prezzo senza IVA</td>"
        "<td style=\"text-align: left; font-weight: bold;\" width=150>Perc. IVA</td>"
        "<td style=\"text-align: left; font-weight: bold;\" width=200>Prezzo con IVA</td>"
        "<td style=\"text-align: left; font-weight: bold;\" width=350>"
        "Collocazione in magazzino</td>"
        "<td style=\"text-align: left; font-weight: bold;\" width=400>Note</td>"
        "</tr>");
}

inline const QByteArray kTail = "</table></body></html>";

// One data row from its 19 cells, already in file form.
inline QByteArray Row(const QList<QByteArray>& cells) {
    QByteArray row = "<tr>";
    for (int i = 0; i < 19; ++i)
        row += "<td style=\"text-align: left;\">" + (i < cells.size() ? cells[i] : QByteArray()) +
               "</td>";
    return row + "</tr>";
}

inline QByteArray EmptyRows(int n) {
    QByteArray rows;
    for (int i = 0; i < n; ++i)
        rows += Row({});
    return rows;
}

} // namespace expected
