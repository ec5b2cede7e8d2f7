#pragma once

#include "ui/Canvas.h"

#include <QString>

#include <functional>
#include <vector>

// A printer for the tests: an A4 page at 1200 dots per inch, text heights from a rule the
// test can change, and a record of every operation in order.
class RecordingCanvas : public ui::Canvas {
public:
    struct Op {
        enum Kind { Begin, NewPage, End, Text, Fill } kind;
        ui::RectF rect;
        QString text;
        QString family;
        int size = 0;
        int style = 0;
        bool wordWrap = false;
    };

    void beginDoc() override { ops.push_back({Op::Begin, {}, {}, {}, 0, 0, false}); }
    void newPage() override { ops.push_back({Op::NewPage, {}, {}, {}, 0, 0, false}); }
    void endDoc() override { ops.push_back({Op::End, {}, {}, {}, 0, 0, false}); }
    int pageWidth() const override { return width; }
    int pageHeight() const override { return height; }
    void setFillBlack() override { black = true; }
    void setFont(const QString& f, int s, int st) override {
        family = f;
        size = s;
        style = st;
    }
    double textHeight(const QString& text) override { return heightOf(size, text); }
    void drawText(const ui::RectF& rect, const QString& text, bool wordWrap) override {
        ops.push_back({Op::Text, rect, text, family, size, style, wordWrap});
    }

    double textWidth(const QString& text) override { return widthOf(size, text); }
    void fillRect(const ui::RectF& rect) override {
        ops.push_back({Op::Fill, rect, {}, {}, 0, 0, false});
    }
    ui::RectF paperRect() const override { return paper; }

    // The drawn texts only, in order.
    std::vector<Op> texts() const {
        std::vector<Op> t;
        for (const Op& o : ops)
            if (o.kind == Op::Text) t.push_back(o);
        return t;
    }
    int count(Op::Kind kind) const {
        int n = 0;
        for (const Op& o : ops)
            n += o.kind == kind;
        return n;
    }

    int width = 9583;
    int height = 13699;
    // Default: 17.25 dots per point, so 14 points give 241.5 (a half, rounded to 242).
    std::function<double(int size, const QString& text)> heightOf = [](int s, const QString&) {
        return s * 17.25;
    };
    // Default: every character as wide as half the font size in dots per point.
    std::function<double(int size, const QString& text)> widthOf = [](int s, const QString& t) {
        return double(t.size()) * s * 17.25 / 2;
    };
    // An A4 sheet at 1200 dots per inch, the page inside it keeping the printer's margins.
    ui::RectF paper{-169, -166, 9921 - 169, 14031 - 166};
    bool black = false;
    QString family;
    int size = 0;
    int style = 0;
    std::vector<Op> ops;
};
