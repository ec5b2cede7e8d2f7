#pragma once

// The export window's questions and messages, typed out as the user reads them. The tests
// compare with these copies, never with the program's own texts, so a slip in either shows.

#include <QString>

namespace expected {

// The first question of an export, in the words of the Excel forms and of the CSV form.
inline const QString kExportQuestion = QString::fromUtf8(
    "L'esportazione dei dati in Excel può richiedere diversi minuti a seconda del numero di "
    "schede presenti in archivio.\r\n\r\nSi vuole esportare i dati adesso?");
inline const QString kCsvExportQuestion = QString::fromUtf8(
    "L'esportazione dei dati in formato CSV può richiedere diversi minuti a seconda del "
    "numero di schede presenti in archivio.\r\n\r\nSi vuole esportare i dati adesso?");

// The closing question of an export written to `path`, and its failure.
inline QString ExportDoneQuestion(const QString& path) {
    return QString::fromUtf8("Le schede in archivio sono state esportate con successo nel "
                             "file\r\n") +
           path + QString::fromUtf8("\r\n\r\nSi vuole aprire il file con il foglio di calcolo?");
}

inline QString ExportFailure(const QString& path) {
    return QString::fromUtf8("Attenzione: il sistema non permette di esportare i dati nel "
                             "file\n\r") +
           path +
           QString::fromUtf8("\n\r\n\rAccertarsi che il file non sia già aperto in un altro "
                             "programma e che la cartella non sia protetta da scrittura.");
}

} // namespace expected
