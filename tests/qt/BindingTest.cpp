// The Qt bindings driven through real widgets, offscreen: the card window's entry rules
// reached by key presses, clicks and focus changes, the window following its form, and
// the desktop's text and address conversions.

#include "CardWindowBinding.h"
#include "app/TfrmAvvio.h"
#include "card/EntryRules.h"
#include "qt/QtDesktop.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <iterator>
#include <utility>

namespace {

// Typing goes through the box's key rule: numeric boxes eat what is not a digit (or a
// comma, in a money box); text boxes take everything. What stays is in the model too.
TEST_F(CardWindowBinding, KeysTypedIntoBoxesPassTheirFilter) {
    const struct {
        const char* box;
        const char* typed;
        const char* shown;
    } cases[] = {
        {"txtGiacenza", "1a2b3", "123"}, {"txtSottoscorta", "4 -5", "45"},
        {"txtCosto", "5,5x", "5,5"},     {"txtPrezzo_con_Iva", "1.2,3", "12,3"},
        {"txtPercIva", "2,2", "22"},     {"txtCodice", "A,b 1-", "A,b 1-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        QLineEdit* w = startTyping(c.box);
        QTest::keyClicks(w, QString::fromLatin1(c.typed));
        EXPECT_EQ(w->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(model(c.box).text(), QString::fromLatin1(c.shown));
    }
}

// The editing keys work in a numeric box; other keys (Home here) are eaten, so the caret
// does not move.
TEST_F(CardWindowBinding, EditingKeysActNormallyInNumericBoxes) {
    QLineEdit* w = startTyping("txtCosto");
    QTest::keyClicks(w, QStringLiteral("123"));
    QTest::keyClick(w, Qt::Key_Left);
    QTest::keyClick(w, Qt::Key_Left);
    QTest::keyClick(w, Qt::Key_Backspace); // removes the 1
    EXPECT_EQ(w->text(), QStringLiteral("23"));
    QTest::keyClick(w, Qt::Key_Right);
    QTest::keyClick(w, Qt::Key_Delete); // removes the 3
    EXPECT_EQ(w->text(), QStringLiteral("2"));
    QTest::keyClick(w, Qt::Key_Home); // eaten: the caret stays after the 2
    QTest::keyClicks(w, QStringLiteral("9"));
    EXPECT_EQ(w->text(), QStringLiteral("29"));
    EXPECT_EQ(card().txtCosto.text(), QStringLiteral("29"));
}

// Enter walks the ring of the twenty boxes in tab order and comes back to the first; it
// types nothing on the way.
TEST_F(CardWindowBinding, EnterMovesAlongTheRingOfBoxes) {
    for (int i = 0; i < card::kBoxCount; ++i) {
        const card::BoxSpec& from = card::Box(i);
        const card::BoxSpec& to = card::Box(card::NextBox(i));
        SCOPED_TRACE(from.name);
        QWidget* before = QApplication::focusWidget();
        ASSERT_EQ(before, edit(from.name));
        const QString text = edit(from.name)->text();
        QTest::keyClick(before, Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), edit(to.name));
        EXPECT_TRUE(card().hasFocus(card().box(card::NextBox(i))));
        EXPECT_EQ(edit(from.name)->text(), text);
    }
    EXPECT_EQ(QApplication::focusWidget(), edit("txtCodice"));
}

// Leaving a numeric box by keyboard or mouse rewrites it: Tab (which still leaves a
// numeric box), Enter, or a click into another box.
TEST_F(CardWindowBinding, LeavingANumericBoxRewritesIt) {
    enum class Leave { Tab, Enter, ClickCode };
    const struct {
        const char* box;
        const char* typed;
        Leave leave;
        const char* shown;
    } cases[] = {
        {"txtCosto", "5,5", Leave::Tab, "5,50"},   {"txtCosto", "5,5", Leave::Enter, "5,50"},
        {"txtPrezzo", "", Leave::Enter, "0,00"},   {"txtValore", "", Leave::ClickCode, "0,00"},
        {"txtGiacenza", "007", Leave::Enter, "7"}, {"txtSottoscorta", "007", Leave::ClickCode, "7"},
        {"txtPercIva", "07", Leave::Tab, "7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.box << " " << static_cast<int>(c.leave));
        QLineEdit* w = startTyping(c.box);
        QTest::keyClicks(w, QString::fromLatin1(c.typed));
        ASSERT_EQ(w->text(), QString::fromLatin1(c.typed)); // nothing rewritten while typing
        switch (c.leave) {
        case Leave::Tab:
            QTest::keyClick(w, Qt::Key_Tab);
            break;
        case Leave::Enter:
            QTest::keyClick(w, Qt::Key_Return);
            break;
        case Leave::ClickCode:
            QTest::mouseClick(edit("txtCodice"), Qt::LeftButton);
            EXPECT_EQ(QApplication::focusWidget(), edit("txtCodice"));
            break;
        }
        EXPECT_FALSE(w->hasFocus());
        EXPECT_EQ(w->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(model(c.box).text(), QString::fromLatin1(c.shown));
    }
}

// Tab goes on along the window's tab order instead of being eaten by the numeric filter.
TEST_F(CardWindowBinding, TabLeavesANumericBoxForTheNextOne) {
    QLineEdit* w = startTyping("txtCosto");
    QTest::keyClicks(w, QStringLiteral("1"));
    QTest::keyClick(w, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), edit("txtValore"));
    EXPECT_TRUE(card().hasFocus(card().txtValore));
    EXPECT_EQ(w->text(), QStringLiteral("1,00"));
}

// A push button takes the focus, so the box being edited is rewritten before the click
// runs; a command image takes none, so its click sees the box as typed and the focus
// stays in the box.
TEST_F(CardWindowBinding, ButtonsRunTheExitRuleAndCommandImagesDoNot) {
    const struct {
        const char* control;
        bool image;
        const char* seenByClick;
    } cases[] = {
        {"cmdSalva", true, "5,5"},
        {"cmdPrimo", true, "5,5"},
        {"btnValore", false, "5,50"},
        {"btnAggiungi", false, "5,50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        QStringList seen;
        QWidget* target = nullptr;
        ui::Control* control = card().find(QString::fromLatin1(c.control));
        ASSERT_NE(control, nullptr);
        if (c.image) {
            spyClick(*dynamic_cast<ui::Image*>(control), seen);
            target = win->findChild<qtview::CommandImage*>(QString::fromLatin1(c.control));
        } else {
            spyClick(*dynamic_cast<ui::Button*>(control), seen);
            target = win->findChild<QPushButton*>(QString::fromLatin1(c.control));
        }
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(target->isVisible());

        QLineEdit* w = startTyping("txtCosto");
        QTest::keyClicks(w, QStringLiteral("5,5"));
        QTest::mouseClick(target, Qt::LeftButton);

        // The click reached the model exactly once.
        EXPECT_EQ(seen, QStringList{QString::fromLatin1(c.seenByClick)});
        EXPECT_EQ(w->text(), QString::fromLatin1(c.seenByClick));
        if (c.image) {
            EXPECT_EQ(QApplication::focusWidget(), w);
            EXPECT_TRUE(card().hasFocus(card().txtCosto));
        } else {
            EXPECT_EQ(QApplication::focusWidget(), target);
            EXPECT_TRUE(card().hasFocus(*control));
        }
    }
}

// A key-up cuts the box to its field width, keeping the first characters.
TEST_F(CardWindowBinding, KeyUpCutsTheBoxToItsFieldWidth) {
    const struct {
        const char* box;
        int width;
    } cases[] = {{"txtCodice", 30}, {"txtData", 50}, {"txtPercIva", 2}, {"txtGiacenza", 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        const QString full(c.width, QLatin1Char('1'));
        QLineEdit* w = startTyping(c.box, full);
        QTest::keyClick(w, Qt::Key_9);
        EXPECT_EQ(w->text(), full);
        EXPECT_EQ(model(c.box).text(), full);
        // One character short: the typed one stays.
        startTyping(c.box, full.left(c.width - 1));
        QTest::keyClick(w, Qt::Key_9);
        EXPECT_EQ(w->text(), full.left(c.width - 1) + QLatin1Char('9'));
    }
}

// What the program puts in the models reaches the widgets: texts, enabled state,
// visibility; a new card blanks every box on screen.
TEST_F(CardWindowBinding, ModelChangesReachTheWidgets) {
    card().txtCodice.setText(QStringLiteral("ABC-123"));
    EXPECT_EQ(edit("txtCodice")->text(), QStringLiteral("ABC-123"));

    card().txtNote.setEnabled(false);
    EXPECT_FALSE(edit("txtNote")->isEnabled());
    card().txtNote.setEnabled(true);
    EXPECT_TRUE(edit("txtNote")->isEnabled());
    card().txtMarca.setVisible(false);
    EXPECT_FALSE(edit("txtMarca")->isVisible());
    card().txtMarca.setVisible(true);
    EXPECT_TRUE(edit("txtMarca")->isVisible());

    card().btnValore.setEnabled(false);
    EXPECT_FALSE(win->findChild<QPushButton*>(QStringLiteral("btnValore"))->isEnabled());

    // Fill every box by typing, then ask for a new card with the command image.
    for (int i = 0; i < card::kBoxCount; ++i) {
        QLineEdit* w = startTyping(card::Box(i).name);
        QTest::keyClicks(w, QStringLiteral("8"));
    }
    auto* nuovo = win->findChild<qtview::CommandImage*>(QStringLiteral("cmdNuovo"));
    ASSERT_NE(nuovo, nullptr);
    QTest::mouseClick(nuovo, Qt::LeftButton);
    // The new card shows the zero of every number box and empties every text box.
    const std::pair<const char*, const char*> blank[] = {
        {"txtCodice", ""},       {"txtTipologia", ""},   {"txtMarca", ""},
        {"txtModello", ""},      {"txtDescrizione", ""}, {"txtAccessori", ""},
        {"txtFornitore", ""},    {"txtRecapiti", ""},    {"txtData", ""},
        {"txtDocumento", ""},    {"txtOrdine", ""},      {"txtGiacenza", "0"},
        {"txtSottoscorta", "0"}, {"txtCosto", "0,00"},   {"txtValore", "0,00"},
        {"txtPrezzo", "0,00"},   {"txtPercIva", "0"},    {"txtPrezzo_con_Iva", "0,00"},
        {"txtCollocazione", ""}, {"txtNote", ""},
    };
    static_assert(std::size(blank) == card::kBoxCount);
    for (const auto& [name, text] : blank)
        EXPECT_EQ(edit(name)->text(), QString::fromUtf8(text)) << name;
    EXPECT_EQ(QApplication::focusWidget(), edit("txtCodice"));
}

// Moving over the card's panel, as over the gradient around it, empties the status line
// that a command's hint filled.
TEST_F(CardWindowBinding, MovingOverThePanelOrTheBackgroundEmptiesTheStatusLine) {
    auto* panel = win->findChild<QWidget*>(QStringLiteral("panContainer"));
    ASSERT_NE(panel, nullptr);
    for (QWidget* surface : {panel, panel->parentWidget()}) {
        card().panInfo.setText(QStringLiteral("Salva la scheda"));
        QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), surface->mapToGlobal(QPointF(2, 2)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(surface, &move);
        EXPECT_EQ(card().panInfo.text(), QString()) << surface->metaObject()->className();
    }
}

// A screen follows its form's visibility, and closing the card window (by the program
// or by the window's close box) brings back the start screen.
TEST_F(CardWindowBinding, ScreenFollowsItsFormAndClosingReturnsToTheStartScreen) {
    qtview::ScreenWindow start(app.frmAvvio());
    EXPECT_FALSE(start.isVisible());

    card().hide();
    EXPECT_FALSE(win->isVisible());
    card().show();
    EXPECT_TRUE(win->isVisible());

    card().close();
    EXPECT_FALSE(card().visible());
    EXPECT_FALSE(win->isVisible());
    EXPECT_TRUE(app.frmAvvio().visible());
    EXPECT_TRUE(start.isVisible());

    // Back to the card, then out through the window's own close box.
    app.frmAvvio().hide();
    EXPECT_FALSE(start.isVisible());
    card().show();
    ASSERT_TRUE(win->isVisible());
    activate(*win);
    QTest::keyClicks(startTyping("txtCosto"), QStringLiteral("4"));
    win->close();
    EXPECT_FALSE(card().visible());
    EXPECT_FALSE(win->isVisible());
    EXPECT_TRUE(start.isVisible());

    // The next showing starts from a blank card.
    card().show();
    EXPECT_EQ(edit("txtCosto")->text(), QStringLiteral("0,00"));
}

// Message texts: each "\n\r" or "\r\n" pair is one line break.
TEST(QtDesktopText, LineBreakPairsBecomeSingleBreaks) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"uno\n\rdue", "uno\ndue"},       {"uno\r\ndue", "uno\ndue"},
        {"uno\n\r\n\rdue", "uno\n\ndue"}, {"uno\r\n\r\ndue", "uno\n\ndue"},
        {"a\n\rb\r\nc", "a\nb\nc"},       {"a\nb", "a\nb"},
        {"nessuna riga", "nessuna riga"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qtview::QtDesktop::displayText(QString::fromLatin1(c.in)),
                  QString::fromLatin1(c.out))
            << c.in;
}

// What the desktop is asked to open: addresses as they stand, anything else a local file.
TEST(QtDesktopTarget, AddressesStayAndPathsBecomeFileUrls) {
    const QString path = QStringLiteral("/tmp/Le mie schede/foto prodotto 1.jpg");
    const QUrl file = qtview::QtDesktop::targetUrl(path);
    EXPECT_EQ(file.scheme(), QStringLiteral("file"));
    EXPECT_TRUE(file.isLocalFile());
    EXPECT_EQ(file.toLocalFile(), path);
    EXPECT_EQ(file.toEncoded(),
              QByteArray("file:///tmp/Le%20mie%20schede/foto%20prodotto%201.jpg"));

    // A drive letter is not a scheme.
    const QUrl onDrive = qtview::QtDesktop::targetUrl(QStringLiteral("C:/Schede/foto 1.jpg"));
    EXPECT_EQ(onDrive.scheme(), QStringLiteral("file"));
    EXPECT_TRUE(onDrive.toLocalFile().endsWith(QStringLiteral("C:/Schede/foto 1.jpg")));

    for (const char* address :
         {"https://www.example.org/cerca?q=vite%20M6&lang=it", "http://example.org/a",
          "mailto:info@example.org", "file:///tmp/gia%20pronto.txt"}) {
        const QString a = QString::fromLatin1(address);
        const QUrl url = qtview::QtDesktop::targetUrl(a);
        EXPECT_EQ(url.toEncoded(), a.toLatin1());
        EXPECT_EQ(url.scheme(), a.section(QLatin1Char(':'), 0, 0));
    }
}

} // namespace
