#pragma once

// The card window on real widgets, offscreen, with a fake desktop and a program folder of
// its own: the fixture of the widget tests that type into the card.

#include "card/TfrmMagazzino.h"
#include "qt/Binder.h"
#include "root/Application.h"
#include "support/FakeDesktop.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

class CardWindowBinding : public ::testing::Test {
protected:
    void SetUp() override {
        win = std::make_unique<qtview::ScreenWindow>(card());
        card().show();
        ASSERT_TRUE(win->isVisible());
        activate(*win);
        // A blank card starts in the code box.
        ASSERT_EQ(QApplication::focusWidget(), edit("txtCodice"));
    }

    static void activate(QWidget& w) {
        w.activateWindow();
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }

    TfrmMagazzino& card() { return app.frmMagazzino(); }

    QLineEdit* edit(const char* name) {
        auto* w = win->findChild<QLineEdit*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    ui::Edit& model(const char* name) {
        auto* c = dynamic_cast<ui::Edit*>(card().find(QString::fromLatin1(name)));
        EXPECT_NE(c, nullptr) << name;
        return *c;
    }

    // Empties a box through its model and puts the keyboard focus in it, caret at the end.
    QLineEdit* startTyping(const char* name, const QString& text = {}) {
        model(name).setText(text);
        QLineEdit* w = edit(name);
        w->setFocus(Qt::OtherFocusReason);
        w->setCursorPosition(static_cast<int>(w->text().size()));
        EXPECT_TRUE(w->hasFocus()) << name;
        return w;
    }

    // Replaces a control's click handler with one that records the cost box as the
    // handler sees it.
    template <typename Control> void spyClick(Control& control, QStringList& seen) {
        control.onClick = [this, &seen] { seen << card().txtCosto.text(); };
    }

    FakeDesktop desktop;
    TempFolder folder;
    Application app{desktop, folder.path()};
    std::unique_ptr<qtview::ScreenWindow> win;
};
