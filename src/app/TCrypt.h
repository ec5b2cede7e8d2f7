#pragma once

#include <QString>

// Scrambles the access password for its store: each character's low byte is mixed with a
// running 16-bit key and written as two upper-case hexadecimal digits. The keys are build
// settings, shared with the tool that writes the first store.
class TCrypt {
public:
    static QString Encripta(const QString& S);
    // Throws std::invalid_argument for a pair that is not hexadecimal. A last unpaired
    // character is ignored.
    static QString Desencripta(const QString& S);
};

// The first-access password the installation stores and the program announces.
QString FirstAccessPassword();
