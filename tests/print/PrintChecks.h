#pragma once

#include "RecordingCanvas.h"
#include "ui/Canvas.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <vector>

using Op = RecordingCanvas::Op;

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

constexpr int kBoldUnderline = ui::FontStyle::Bold | ui::FontStyle::Underline;

// One drawn text as the layout should have placed it. An empty `text` is not compared
// (the date line is checked on its own).
struct Placed {
    ui::RectF rect;
    std::optional<QString> text;
    int size;
    int style;
    bool wordWrap = false;
};

inline ::testing::AssertionResult DrawnAs(const Op& op, const Placed& want) {
    auto fail = [&]() {
        return ::testing::AssertionFailure()
               << "drawn \"" << op.text.toStdString() << "\" at (" << op.rect.left << ", "
               << op.rect.top << ")-(" << op.rect.right << ", " << op.rect.bottom << ") in "
               << op.family.toStdString() << " " << op.size << " style " << op.style
               << (op.wordWrap ? " wrapped" : "") << "; wanted "
               << (want.text ? "\"" + want.text->toStdString() + "\"" : std::string("text"))
               << " at (" << want.rect.left << ", " << want.rect.top << ")-(" << want.rect.right
               << ", " << want.rect.bottom << ") in size " << want.size << " style " << want.style
               << (want.wordWrap ? " wrapped" : "");
    };
    if (op.kind != Op::Text) return ::testing::AssertionFailure() << "not a text";
    if (want.text && op.text != *want.text) return fail();
    if (op.rect.left != want.rect.left || op.rect.top != want.rect.top ||
        op.rect.right != want.rect.right || op.rect.bottom != want.rect.bottom)
        return fail();
    if (op.family != QStringLiteral("Courier New") || op.size != want.size ||
        op.style != want.style || op.wordWrap != want.wordWrap)
        return fail();
    return ::testing::AssertionSuccess();
}

// The closing line of every copy, with the date and time it was printed: now, give or take
// the time the test takes.
inline ::testing::AssertionResult IsDateLine(const QString& text) {
    static const QRegularExpression form(QStringLiteral(
        "^Stampa eseguita in data (\\d{2}/\\d{2}/\\d{4}) alle ore (\\d{2}:\\d{2}:\\d{2})$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return ::testing::AssertionFailure() << "not a date line: \"" << text.toStdString() << '"';
    const QDateTime when = QDateTime::fromString(m.captured(1) + ' ' + m.captured(2),
                                                 QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    if (!when.isValid() || std::abs(when.secsTo(QDateTime::currentDateTime())) > 120)
        return ::testing::AssertionFailure()
               << "not the time of printing: \"" << text.toStdString() << '"';
    return ::testing::AssertionSuccess();
}

// The operations of each print job, from its begin to its end. Fails the test when an
// operation falls outside a job or a job is left open.
inline std::vector<std::vector<Op>> Jobs(const RecordingCanvas& canvas) {
    std::vector<std::vector<Op>> jobs;
    bool open = false;
    for (const Op& op : canvas.ops) {
        if (op.kind == Op::Begin) {
            EXPECT_FALSE(open) << "a job begins inside another";
            jobs.emplace_back();
            open = true;
        } else if (op.kind == Op::End) {
            EXPECT_TRUE(open) << "a job ends that never began";
            open = false;
        } else {
            EXPECT_TRUE(open) << "drawn outside a job: " << op.text.toStdString();
            if (!jobs.empty()) jobs.back().push_back(op);
        }
    }
    EXPECT_FALSE(open) << "the last job was not ended";
    return jobs;
}

inline std::vector<Op> TextsOf(const std::vector<Op>& ops) {
    std::vector<Op> texts;
    for (const Op& op : ops)
        if (op.kind == Op::Text) texts.push_back(op);
    return texts;
}
