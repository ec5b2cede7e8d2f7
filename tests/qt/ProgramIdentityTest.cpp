#include "qt/ProgramIdentity.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

TEST(ProgramIdentity, EveryWindowCarriesTheMenuEntrysIcon) {
    qtview::SetProgramIdentity();

    EXPECT_EQ(QGuiApplication::desktopFileName(), "org.example.Stockaro");
    EXPECT_EQ(QGuiApplication::applicationName(), "Stockaro");
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+$")
                    .match(QGuiApplication::applicationVersion())
                    .hasMatch())
        << QGuiApplication::applicationVersion().toStdString();

    // The icon is drawn, not Qt's blank default: the middle of the box is opaque.
    const QIcon icon = QGuiApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    const QImage image = icon.pixmap(48, 48).toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(qAlpha(image.pixel(24, 34)), 255);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0); // the tile's rounded corner

    // A window or a message box that sets no icon of its own shows the program's.
    QWidget window;
    QMessageBox box;
    EXPECT_EQ(window.windowIcon().cacheKey(), icon.cacheKey());
    EXPECT_EQ(box.windowIcon().cacheKey(), icon.cacheKey());
}

} // namespace
