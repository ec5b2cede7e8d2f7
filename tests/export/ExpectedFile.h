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

// The opening tag of a data cell of column i (0-based): a text cell marked as text for
// both spreadsheet programs, or, in the six number columns, a number cell with its value
// when the text is a plain number ("3", "12,50").
inline QByteArray CellStart(int i, const QByteArray& cell) {
    const bool whole = i == 11 || i == 15;
    const bool money = i == 12 || i == 13 || i == 14 || i == 16;
    bool ok = false;
    QByteArray point = cell;
    point.replace(',', '.');
    const double value = point.toDouble(&ok);
    bool digits = !cell.isEmpty();
    for (char c : cell)
        if (!(c >= '0' && c <= '9') && c != ',' && c != '-') digits = false;
    if ((whole || money) && ok && digits) {
        const QByteArray v = QByteArray::number(value, 'g', 17).toDouble() == value
                                 ? QByteArray::number(value, 'g', 15)
                                 : QByteArray::number(value, 'g', 17);
        return QByteArray("<td style=\"text-align: left; mso-number-format:") +
               (money ? "Fixed" : "0") + ";\" x:num=\"" + v + "\" sdval=\"" + v +
               "\" sdnum=\"1033;0;" + (money ? "0.00" : "0") + "\">";
    }
    return "<td style=\"text-align: left; mso-number-format:\\@;\" sdnum=\"1033;0;@\">";
}

// One data row from its 19 cells, already in file form.
inline QByteArray Row(const QList<QByteArray>& cells) {
    QByteArray row = "<tr>";
    for (int i = 0; i < 19; ++i) {
        const QByteArray cell = i < cells.size() ? cells[i] : QByteArray();
        row += CellStart(i, cell) + cell + "</td>";
    }
    return row + "</tr>";
}

inline QByteArray EmptyRows(int n) {
    QByteArray rows;
    for (int i = 0; i < n; ++i)
        rows += Row({});
    return rows;
}

} // namespace expected
