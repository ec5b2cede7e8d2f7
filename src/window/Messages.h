#pragma once

#include <QString>

// The message of every command that cannot reach the archive. The line breaks are a line
// feed followed by a carriage return, twice, as the program has always written them.
inline const QString kAccessMessage = QStringLiteral(
    "Attenzione: il sistema non permette di accedere all'archivio.\n\r\n\r"
    "Accertarsi di possedere i privilegi di scrittura nella cartella di installazione del "
    "programma.");

// The wait line of a write that waits for the day's backup to finish its copy.
inline const QString kBackupWaitText =
    QStringLiteral("Copia di sicurezza del giorno in corso. Attendere...");

// The hint of the command that opens the import window, wherever it stands.
inline const QString kImportHint =
    QStringLiteral("Importa le schede da un foglio di calcolo (.xlsx, .ods o .csv).");
