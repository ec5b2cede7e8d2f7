// The attachments dialog on screen, offscreen: the widgets follow the slot models, and a
// click on "Sfoglia..." runs through the desktop's file dialog into the path box.

#include "card/TfrmAllegaCartella.h"
#include "qt/Binder.h"
#include "root/Application.h"
#include "support/FakeDesktop.h"
#include "support/TempFolder.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

// Lets GoogleTest show a QString as quoted text in failure messages. It stands outside the unnamed
// namespace because it is found by argument-dependent lookup, in the namespace of QString itself.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Looks a widget up by both type and object name. A function that returns a value cannot use
// ASSERT, so a miss is recorded as a failure and null is still returned.
template <typename W> W* Child(QWidget& window, const char* name) {
    auto* w = window.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

TEST(AllegaView, SfogliaFillsThePathBoxAndEnablesApri) {
    FakeDesktop desktop;
    TempFolder folder;
    Application app(desktop, folder.path());
    TfrmAllegaCartella form(app);
    form.lblMemory.setText(QStringLiteral("magazzino"));
    // Slots are indexed from 0, so description(1) belongs to the widgets ending in 02. Its text is
    // checked again after the clear click.
    form.description(1).setText(QStringLiteral("Manuale"));

    qtview::DialogWindow win(form, nullptr);
    form.show();
    win.show();
    // The clicks below need a window that is really on screen, so the test stops here if it never
    // appears.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));
    EXPECT_EQ(win.windowTitle(), QStringLiteral(" Allega file"));

    auto* path = Child<QLineEdit>(win, "txtFile02");
    auto* apri = Child<QPushButton>(win, "btnApri02");
    auto* sfoglia = Child<QPushButton>(win, "btnSfoglia02");
    auto* caption = Child<QLabel>(win, "lblPercorso02");
    ASSERT_TRUE(path && apri && sfoglia && caption);
    EXPECT_EQ(caption->text(), QStringLiteral("Percorso 2° file allegato:"));
    EXPECT_TRUE(path->isReadOnly());
    EXPECT_EQ(path->text(), QString());
    EXPECT_FALSE(apri->isEnabled());

    // The answer of the fake file dialog must be in place before the click, which runs the whole
    // dialog before it returns. The blanks and the apostrophe must reach the box and the opened
    // path unchanged.
    desktop.files = {QStringLiteral("/home/utente/Le mie schede/manuale d'uso.pdf")};
    QTest::mouseClick(sfoglia, Qt::LeftButton);
    EXPECT_EQ(desktop.fileDialogs.size(), 1u);
    EXPECT_EQ(path->text(), QStringLiteral("/home/utente/Le mie schede/manuale d'uso.pdf"));
    EXPECT_TRUE(apri->isEnabled());
    // The other slots did not move.
    EXPECT_FALSE(Child<QPushButton>(win, "btnApri01")->isEnabled());
    EXPECT_EQ(Child<QLineEdit>(win, "txtFile01")->text(), QString());

    QTest::mouseClick(apri, Qt::LeftButton);
    // Comparing the whole list also catches a file opened twice by one click.
    EXPECT_EQ(desktop.opened,
              std::vector<QString>{QStringLiteral("/home/utente/Le mie schede/manuale d'uso.pdf")});

    // The clear image empties the box on screen and disables "Apri" again.
    auto* clear = Child<qtview::CommandImage>(win, "imgCancella02");
    ASSERT_NE(clear, nullptr);
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(path->text(), QString());
    EXPECT_FALSE(apri->isEnabled());
    // Clearing a slot removes its path only; the description given at the start stays.
    EXPECT_EQ(Child<QLineEdit>(win, "txtDesc02")->text(), QStringLiteral("Manuale"));

    // "Annulla" ends the dialog.
    QTest::mouseClick(Child<QPushButton>(win, "btnAnnulla"), Qt::LeftButton);
    EXPECT_FALSE(form.visible());
}

} // namespace
