#pragma once

#include "FakeDesktop.h"
#include "TempFolder.h"
#include "archive/Record.h"
#include "card/TfrmMagazzino.h"
#include "root/Application.h"
#include "ui/Controls.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <utility>

// Readable failure output for the texts compared below.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// A program folder with its archive, a fake desktop and the application, with the card
// window shown (the search and the low-stock list hand their chosen card to it).
class ListsTest : public ::testing::Test {
protected:
    ListsTest() : app(desktop, folder.path()), card(app.frmMagazzino()) { card.show(); }

    TempFolder folder;
    FakeDesktop desktop;
    Application app;
    TfrmMagazzino& card;
};

using FieldTexts = std::initializer_list<std::pair<archive::Field, const char*>>;

// A card holding the given texts (UTF-8 here, stored as the program stores a typed text).
inline archive::recordtype Card(FieldTexts texts) {
    archive::recordtype r;
    for (const auto& [field, text] : texts)
        r.set(field, QString::fromUtf8(text));
    return r;
}

// Stores Windows-1252 bytes in a field exactly as given, blanks included, as a file written
// by another program may hold them.
inline void PutRaw(archive::recordtype& r, archive::Field field, const QByteArray& bytes) {
    const archive::FieldInfo& info = archive::Info(field);
    std::uint8_t* at = r.data() + info.offset;
    at[0] = static_cast<std::uint8_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), at + 1);
}

// The code at the head of every item of a list (the first `width` characters, trimmed).
inline QStringList Codes(const ui::ListBox& list, int width = 30) {
    QStringList codes;
    for (const QString& item : list.items())
        codes << item.left(width).trimmed();
    return codes;
}

inline QStringList Utf8List(std::initializer_list<const char*> texts) {
    QStringList out;
    for (const char* t : texts)
        out << QString::fromUtf8(t);
    return out;
}
