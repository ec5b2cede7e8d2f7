#pragma once

#include <QString>

#include <cerrno>

// A count and its noun, "1 scheda", "2 schede": every summary line the program writes reads
// as Italian for every count, zero included.
inline QString Plural(qint64 n, const QString& one, const QString& many) {
    return QString::number(n) + QLatin1Char(' ') + (n == 1 ? one : many);
}

// The message of every command that cannot reach the archive. The line breaks are a line
// feed followed by a carriage return, twice, as the program has always written them.
inline const QString kAccessMessage = QStringLiteral(
    "Attenzione: il sistema non permette di accedere all'archivio.\n\r\n\r"
    "Accertarsi di possedere i privilegi di scrittura nella cartella di installazione del "
    "programma.");

// The message of a write the system refused because the data folder, or the file written
// in it, may only be read (a folder shared read-only, a disk mounted read only); %1 is the
// folder. The reading commands work there all the same.
inline const QString kWriteRefusedMessage = QStringLiteral(
    "Attenzione: il sistema non permette di scrivere nella cartella dei dati \"%1\".\n\r\n\r"
    "Accertarsi di possedere i privilegi di scrittura in quella cartella e sui suoi file.");

// The message of a failed write: the folder is named when only reading is allowed there;
// any other failure (a full disk, a disk error) keeps the access message.
inline QString AccessMessageFor(int systemError, const QString& folder) {
    if (systemError == EACCES || systemError == EPERM || systemError == EROFS)
        return kWriteRefusedMessage.arg(folder);
    return kAccessMessage;
}

// The wait line of a write that waits for the day's backup to finish its copy.
inline const QString kBackupWaitText =
    QStringLiteral("Copia di sicurezza del giorno in corso. Attendere...");

// The hint of the command that opens the import window, wherever it stands.
inline const QString kImportHint =
    QStringLiteral("Importa le schede da un foglio di calcolo (.xlsx, .ods o .csv).");
