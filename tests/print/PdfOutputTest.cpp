// The print layouts drawn for real into PDF files, without a display: the pages the
// layout asks for must be the pages of the file, A4, with the texts where they belong.

#include "TempFolder.h"
#include "print/Printing.h"
#include "qt/PainterCanvas.h"

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// Passes everything on to the real canvas and counts the page breaks the layout asked for.
class CountingCanvas : public ui::Canvas {
public:
    // The wrapped canvas is held by reference and not owned, so it must outlive this object. The
    // tests declare the PDF canvas first and the wrapper second, which destroys them in the right
    // order.
    explicit CountingCanvas(ui::Canvas& inner) : inner_(inner) {}
    void beginDoc() override { inner_.beginDoc(); }
    // Only breaks asked for through this wrapper are counted. The first page needs no break, so a
    // document with 3 breaks has 4 pages.
    void newPage() override {
        ++newPages;
        inner_.newPage();
    }
    void endDoc() override { inner_.endDoc(); }
    int pageWidth() const override { return inner_.pageWidth(); }
    int pageHeight() const override { return inner_.pageHeight(); }
    void setFillBlack() override { inner_.setFillBlack(); }
    void setFont(const QString& family, int size, int style) override {
        inner_.setFont(family, size, style);
    }
    double textHeight(const QString& text) override { return inner_.textHeight(text); }
    void drawText(const ui::RectF& rect, const QString& text, bool wordWrap) override {
        inner_.drawText(rect, text, wordWrap);
    }
    double textWidth(const QString& text) override { return inner_.textWidth(text); }
    void fillRect(const ui::RectF& rect) override { inner_.fillRect(rect); }
    ui::RectF paperRect() const override { return inner_.paperRect(); }

    int newPages = 0;

private:
    ui::Canvas& inner_;
};

// A file that cannot be opened gives an empty array, which the callers' check for a leading "%PDF"
// then reports as a failure.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// The page objects of the file ("/Type /Page", not the "/Type /Pages" tree) and the size of
// each in points.
struct PdfPages {
    int count = 0;
    std::vector<std::pair<double, double>> sizes;
};

// Searches the raw bytes of the file instead of parsing it, so it sees only page dictionaries that
// are written uncompressed. The count and the sizes come from two separate searches and are
// compared in ExpectA4.
PdfPages Pages(const QByteArray& pdf) {
    PdfPages p;
    // The lookahead rejects any letter after "/Page", which is what keeps the "/Pages" tree node
    // out of the count.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
    // Only boxes with their origin at 0 0 match. A page with any other box adds no size, and
    // ExpectA4 then finds fewer sizes than pages.
    static const QRegularExpression box(
        QStringLiteral("/MediaBox\\s*\\[\\s*0\\s+0\\s+([0-9.]+)\\s+([0-9.]+)\\s*\\]"));
    // Latin-1 turns each byte into one character, so the binary streams in the file cannot upset
    // the decoding.
    const QString text = QString::fromLatin1(pdf);
    for (auto it = page.globalMatch(text); it.hasNext(); it.next())
        ++p.count;
    for (auto it = box.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        p.sizes.emplace_back(m.captured(1).toDouble(), m.captured(2).toDouble());
    }
    return p;
}

// A4 is 210 x 297 mm: 210 / 25.4 * 72 = 595.28 points and 297 / 25.4 * 72 = 841.89. The tolerance
// of one point accepts sizes rounded to whole points.
void ExpectA4(const PdfPages& pages) {
    // A failed ASSERT leaves only this helper, and the calling test goes on. With no pages and no
    // boxes the check passes, so the callers compare the page count as well.
    ASSERT_EQ(pages.sizes.size(), size_t(pages.count)) << "one media box per page";
    for (const auto& [w, h] : pages.sizes) {
        EXPECT_NEAR(w, 595.28, 1.0);
        EXPECT_NEAR(h, 841.89, 1.0);
    }
}

// The text of one page, from poppler's pdftotext; nothing when the tool is missing.
std::optional<QString> PageText(const QString& pdf, int page) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty()) return std::nullopt;
    QProcess p;
    // The same number as first and last page limits the output to that page, and the final "-"
    // sends the text to standard output instead of a file.
    p.start(tool, {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                   QString::number(page), QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // A tool that is present but fails, or takes over 30 seconds, gives an empty string and not
    // nullopt. The tests can thus tell a missing tool from a page that could not be read.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The words of one page with their boxes, in points from the page's top-left corner.
struct Word {
    // Only the horizontal extent is kept, since the margins checked with it are the left and right
    // ones.
    double xMin, xMax;
    QString text;
};

std::optional<std::vector<Word>> PageWords(const QString& pdf, int page) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty()) return std::nullopt;
    QProcess p;
    p.start(tool, {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                   QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")});
    std::vector<Word> words;
    // As in PageText, a failed run is not nullopt: it gives an empty list, and the test then
    // reports its columns as missing.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return words;
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">"
        "([^<]*)</word>"));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    for (auto it = word.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        words.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3)});
    }
    return words;
}

std::vector<QString> NumberedLines(int n) {
    std::vector<QString> lines;
    for (int i = 1; i <= n; ++i)
        lines.push_back(QStringLiteral("RIGA-%1   Prezzo: 12,50   Giacenza: %2")
                            .arg(i, 3, 10, QLatin1Char('0'))
                            .arg(i));
    return lines;
}

TEST(PdfOutput, LongListGivesTheLayoutsPagesA4WithTitleFirstAndDateLast) {
    TempFolder folder;
    const QString file = folder.file(QStringLiteral("elenco.pdf"));
    const std::vector<QString> lines = NumberedLines(150);
    int breaks = 0;
    {
        // The inner block destroys both canvases before the file is read back, so the number of
        // breaks has to be copied out before it ends.
        qtview::PdfFileCanvas pdf(file);
        CountingCanvas canvas(pdf);
        const print::ListDocument document{QStringLiteral("Articoli in magazzino"), lines,
                                           std::nullopt};
        print::PrintCopies(canvas, 1, [&](ui::Canvas& c, const QDateTime& now) {
            print::DrawList(c, document, now);
        });
        breaks = canvas.newPages;
    }
    // 150 lines of the title's line height cannot all fit on one A4 page.
    EXPECT_GE(breaks, 1);

    const QByteArray bytes = ReadAll(file);
    ASSERT_TRUE(bytes.startsWith("%PDF")) << "no PDF written to " << file.toStdString();
    const PdfPages pages = Pages(bytes);
    // Compares what the layout asked for with what was written: a break that was lost, or a page
    // added below the wrapper, makes the two differ.
    EXPECT_EQ(pages.count, breaks + 1);
    ExpectA4(pages);

    const std::optional<QString> first = PageText(file, 1);
    ASSERT_TRUE(first) << "pdftotext (poppler-utils) is missing: run scripts/install-deps.sh";
    // The optional can be dereferenced because the assertion above has just shown that the tool is
    // installed. Page numbers start at 1, so the count is also the number of the last page.
    const QString last = *PageText(file, pages.count);
    EXPECT_TRUE(first->contains(QLatin1String("Articoli in magazzino")));
    EXPECT_TRUE(first->contains(QLatin1String("RIGA-001")));
    EXPECT_FALSE(first->contains(QLatin1String("Stampa eseguita")));
    EXPECT_FALSE(last.contains(QLatin1String("Articoli in magazzino")));
    EXPECT_TRUE(last.contains(QLatin1String("RIGA-150")));
    EXPECT_TRUE(last.contains(QLatin1String("Stampa eseguita in data")));
    // Every line reaches the paper once, on some page.
    QString all;
    // The pages are joined before counting, so a line dropped at a page break counts 0 and one
    // repeated on the next page counts 2.
    for (int p = 1; p <= pages.count; ++p)
        all += *PageText(file, p);
    for (const QString& line : lines)
        EXPECT_EQ(all.count(line.left(8)), 1) << line.toStdString();
}

// The list lines are as wide as their windows show them, some 110 characters: they must
// reach the paper whole, from the left margin to their last column inside the right one.
TEST(PdfOutput, WidestListLineKeepsItsLastColumnInsideTheMargins) {
    TempFolder folder;
    const QString file = folder.file(QStringLiteral("inventario.pdf"));
    // Negative widths pad on the right, giving columns of 20, 35, 12 and 10 characters. With the
    // labels, the gaps and the 13 characters of the last value the line is 119 long.
    const QString line = QStringLiteral("%1  %2  Costo: %3  Giac. %4  Valore: 99991078,8000")
                             .arg(QStringLiteral("AV-017"), -20)
                             .arg(QStringLiteral("Makita DF333DWYE con due batterie e"), -35)
                             .arg(QStringLiteral("89,90"), -12)
                             .arg(QStringLiteral("12"), -10);
    ASSERT_GE(line.size(), 110);
    int pageWidth = 0;
    {
        qtview::PdfFileCanvas pdf(file);
        const print::ListDocument document{
            QStringLiteral("Inventario merce"), {line}, QStringLiteral("VALORE TOTALE: € 1078,80")};
        print::PrintCopies(pdf, 1, [&](ui::Canvas& c, const QDateTime& now) {
            print::DrawList(c, document, now);
        });
        // The width is read while the canvas still exists; the right margin is worked out from it
        // after the block.
        pageWidth = pdf.pageWidth();
    }
    const std::optional<std::vector<Word>> words = PageWords(file, 1);
    ASSERT_TRUE(words) << "pdftotext (poppler-utils) is missing: run scripts/install-deps.sh";

    // The page's own margin, then the list's 200 dots on either side, in points.
    const double pageMargin = 3.5 / 25.4 * 72;
    // Dots become points at 1200 dots and 72 points to the inch: 200 dots are 12 points, so with
    // the page margin of about 9.92 the text should start near 21.92.
    const double left = pageMargin + 200 / 1200.0 * 72;
    const double right = pageMargin + (pageWidth - 200) / 1200.0 * 72;
    const Word* first = nullptr;
    const Word* last = nullptr;
    // Words must match whole, so a last value that was cut or split leaves its pointer null. The
    // pointers refer into the vector, which must stay unchanged while they are used.
    for (const Word& w : *words) {
        if (w.text == QLatin1String("AV-017")) first = &w;
        if (w.text == QLatin1String("99991078,8000")) last = &w;
    }
    ASSERT_TRUE(first) << "the line's first column is missing";
    ASSERT_TRUE(last) << "the line's last column is missing";
    EXPECT_NEAR(first->xMin, left, 1.0);
    // The left edge has one expected position, while the right margin is only a limit: the line
    // may end anywhere before it.
    EXPECT_LE(last->xMax, right);
}

TEST(PdfOutput, CardFitsOnOneA4Page) {
    TempFolder folder;
    const QString file = folder.file(QStringLiteral("scheda.pdf"));
    std::vector<print::LabelledValue> fields;
    for (int i = 1; i <= 19; ++i)
        fields.push_back({QStringLiteral("Campo %1:").arg(i), QStringLiteral("valore-%1").arg(i)});
    // The long note replaces "valore-19", which is why the text checks below stop at field 18.
    fields.back().value = QStringLiteral("nota ").repeated(50); // 250 characters
    {
        qtview::PdfFileCanvas pdf(file);
        CountingCanvas canvas(pdf);
        print::PrintCopies(canvas, 1, [&](ui::Canvas& c, const QDateTime& now) {
            print::DrawCard(c, fields, now);
        });
        EXPECT_EQ(canvas.newPages, 0);
    }
    const QByteArray bytes = ReadAll(file);
    ASSERT_TRUE(bytes.startsWith("%PDF"));
    const PdfPages pages = Pages(bytes);
    // The wrapper saw no break, and the file itself must agree that there is a single page.
    EXPECT_EQ(pages.count, 1);
    ExpectA4(pages);

    const std::optional<QString> text = PageText(file, 1);
    ASSERT_TRUE(text) << "pdftotext (poppler-utils) is missing: run scripts/install-deps.sh";
    for (const char* expected : {"SCHEDA ARTICOLO", "Campo 1:", "valore-1",
                                 "Campo 18:", "valore-18", "Stampa eseguita in data"})
        EXPECT_TRUE(text->contains(QLatin1String(expected))) << expected;
}

} // namespace

int main(int argc, char** argv) {
    // Drawing text needs the Gui application and its fonts, but never a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform plugin while constructing the application, so the variable has to be
    // set before this line. The object lives until main returns and so covers every test.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
