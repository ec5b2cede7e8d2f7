// The Qt desktop while a long pass runs inside a handler: the event loop gets its turn,
// but only what calls the pass off reaches the program.

#include "qt/Binder.h"
#include "qt/QtDesktop.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A window with a box, a button of its own and the pass's "Annulla".
class PassForm : public ui::Form {
public:
    PassForm() : ui::Form(QStringLiteral("frmPassaggio"), QStringLiteral("Prova")) {
        add(txtTrova);
        add(btnStampa);
        add(btnAnnulla);
    }
    ui::Edit txtTrova{QStringLiteral("txtTrova")};
    ui::Button btnStampa{QStringLiteral("btnStampa"), QStringLiteral("Stampa")};
    ui::Button btnAnnulla{QStringLiteral("btnAnnulla"), QStringLiteral("Annulla")};
};

class QtPass : public ::testing::Test {
public:
    void SetUp() override {
        window.setObjectName(form.name());
        window.resize(400, 120);
        edit = binder.edit(form.txtTrova, &window);
        edit->setGeometry(10, 10, 380, 30);
        print = binder.button(form.btnStampa, &window);
        print->setGeometry(10, 60, 120, 34);
        cancel = binder.button(form.btnAnnulla, &window);
        cancel->setGeometry(140, 60, 120, 34);
        form.btnStampa.onClick = [this] { ++clicks; };
        form.btnAnnulla.onClick = [this] { ++clicks; };
        form.show();
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        form.setFocus(form.txtTrova);
    }

    std::unique_ptr<ui::PassWatch> watch() { return desktop.watchPass(form, form.btnAnnulla); }

    PassForm form;
    QWidget window;
    qtview::Binder binder{form, &window};
    qtview::QtDesktop desktop;
    QLineEdit* edit = nullptr;
    QPushButton* print = nullptr;
    QPushButton* cancel = nullptr;
    int clicks = 0;
};

// Esc, a press on "Annulla" and closing the window each call the pass off; none of them
// reaches the window's logic, which is still in the middle of the pass, and the window
// stays.
TEST_F(QtPass, EscAnnullaOrClosingTheWindowCallThePassOff) {
    const struct {
        const char* name;
        std::function<void(QtPass&)> act;
    } ways[] = {
        {"escape", [](QtPass& t) { QTest::keyClick(t.edit, Qt::Key_Escape); }},
        {"annulla", [](QtPass& t) { QTest::mouseClick(t.cancel, Qt::LeftButton); }},
        {"closing the window", [](QtPass& t) { t.window.close(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        const std::unique_ptr<ui::PassWatch> pass = watch();
        EXPECT_TRUE(pass->goOn());
        way.act(*this);
        EXPECT_FALSE(pass->goOn());
        EXPECT_FALSE(pass->goOn()); // once called off, it stays so
        EXPECT_EQ(clicks, 0);
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(form.visible());
    }
}

// Typing, clicks on the window's other buttons and its key commands are dropped while the
// pass runs, and the pass goes on; once it is over they work again.
TEST_F(QtPass, OtherInputIsDroppedUntilThePassEnds) {
    // A window's key command, as the card window's Ctrl+S.
    auto* save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), &window);
    int saves = 0;
    QObject::connect(save, &QShortcut::activated, &window, [&saves] { ++saves; });
    {
        const std::unique_ptr<ui::PassWatch> pass = watch();
        QTest::keyClicks(edit, QStringLiteral("abc"));
        QTest::mouseClick(print, Qt::LeftButton);
        QTest::mouseDClick(edit, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(pass->goOn());
        EXPECT_EQ(form.txtTrova.text(), QString());
        EXPECT_EQ(clicks, 0);
        EXPECT_EQ(saves, 0);
    }
    QTest::keyClicks(edit, QStringLiteral("abc"));
    QTest::mouseClick(print, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(form.txtTrova.text(), QStringLiteral("abc"));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(saves, 1);
}

// The event loop runs during the pass: what was posted meanwhile (a repaint, a timer) is
// done at the pass's next step.
TEST_F(QtPass, TheScreenKeepsUpMeanwhile) {
    const std::unique_ptr<ui::PassWatch> pass = watch();
    bool ran = false;
    QTimer::singleShot(0, &window, [&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(pass->goOn());
    EXPECT_TRUE(ran);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
}

} // namespace
