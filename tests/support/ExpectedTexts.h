#pragma once

#include <QString>

// The message every window gives when it cannot reach the archive, typed out as the user
// reads it (its line breaks are a line feed and a carriage return, twice). The tests
// compare with this copy, never with the program's own constant, so a slip in either shows.
inline const QString kExpectedAccessMessage = QStringLiteral(
    "Attenzione: il sistema non permette di accedere all'archivio.\n\r\n\r"
    "Accertarsi di possedere i privilegi di scrittura nella cartella di installazione del "
    "programma.");
