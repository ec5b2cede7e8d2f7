// Writes the user guide "Guida.pdf" from its HTML source:
//
//     stockaro-make-guide SOURCE.html OUT.pdf
//
// The source is UTF-8 HTML of the kind QTextDocument lays out. Before the layout these
// placeholders are replaced:
//
//     @PASSWORD@      the first-access password (a build setting)
//     @SITO@          the maker's web site (a build setting)
//     @POSTA@         the maker's contact mail address (a build setting)
//     @VERSIONE@      the program's version
//     @PAGINA:name@   the number of the page on which <a name="name"> stands (for the
//                     table of contents)
//
// Any other @WORD@ is an error, so a misspelt placeholder stops the build instead of
// reaching the reader. Pictures (<img src="...">) are read relative to the source file;
// SVG pictures are drawn at high resolution so they stay sharp on paper.
//
// The pages are A4 with margins of about 2 cm. Each page is drawn here from the laid-out
// document, so that every page but the cover gets a footer with "Pagina N di M". A heading
// that would end up alone at the foot of a page, and a small table that would be cut in two,
// are moved to the next page.
//
// Exit codes: 0 written, 1 the source, a picture or the output cannot be read or written,
// or the source holds an unknown placeholder, 2 wrong usage.

#include "BuildConfig.h"
#include "app/TCrypt.h"
#include "help/TMisc.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSvgRenderer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextList>
#include <QUrl>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// A failure that ends the run with exit code 1; the text is for the build log.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const QString& text) {
    throw Failure(text.toStdString());
}

// The page: A4, with the text area inside these margins (millimetres). The bottom margin
// leaves room for the footer.
constexpr int kResolution = 300;
constexpr double kMarginLeft = 20.0;
constexpr double kMarginRight = 20.0;
constexpr double kMarginTop = 18.0;
constexpr double kMarginBottom = 22.0;
// A heading needs at least this much room under it on its page (about three lines of
// text), otherwise it starts the next page.
constexpr double kRoomUnderHeading = 20.0;
// A table up to this share of a page high is not cut in two when most of it would go to
// the next page: it starts the next page instead.
constexpr double kKeepTableHeight = 0.45;

const QString kBodyFont = QStringLiteral("DejaVu Sans");
const QString kDocumentTitle = QStringLiteral("Stockaro - Guida all'utilizzo del software");
const QString kFooterTitle = QStringLiteral("Stockaro \u2013 Guida all'utilizzo del software");

// The source without its comments, which are notes for whoever edits it (and may name
// the placeholders themselves).
QString ReadSource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("Impossibile leggere il file \"%1\".").arg(path));
    const QByteArray bytes = file.readAll();
    QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes) Fail(QStringLiteral("Il file \"%1\" non è in UTF-8.").arg(path));
    static const QRegularExpression comment(QStringLiteral("<!--.*?-->"),
                                            QRegularExpression::DotMatchesEverythingOption);
    return text.remove(comment);
}

// The build settings that stand for their placeholders.
std::vector<std::pair<QString, QString>> Settings() {
    return {
        {QStringLiteral("@PASSWORD@"), FirstAccessPassword()},
        {QStringLiteral("@SITO@"), MakerWebSite()},
        {QStringLiteral("@POSTA@"), MakerMail()},
        {QStringLiteral("@VERSIONE@"), QString::fromUtf8(buildconfig::kVersion)},
    };
}

// The build settings in place of their placeholders, written as HTML text.
QString FillSettings(QString html) {
    for (const auto& [placeholder, value] : Settings())
        html.replace(placeholder, value.toHtmlEscaped());
    return html;
}

const QRegularExpression& PagePlaceholder() {
    static const QRegularExpression re(QStringLiteral("@PAGINA:([A-Za-z0-9_-]+)@"));
    return re;
}

// The anchors that the table of contents asks the page of, in the order they appear.
QStringList PageAnchors(const QString& html) {
    QStringList names;
    for (auto it = PagePlaceholder().globalMatch(html); it.hasNext();) {
        const QString name = it.next().captured(1);
        if (!names.contains(name)) names << name;
    }
    return names;
}

// Every @WORD@ of the source must be a placeholder this tool fills.
void CheckPlaceholders(const QString& html) {
    static const QRegularExpression any(QStringLiteral("@[A-Z][A-Z_]*(:[^@\\s<>\"]*)?@"));
    const auto settings = Settings();
    for (auto it = any.globalMatch(html); it.hasNext();) {
        const QString found = it.next().captured(0);
        const bool setting = std::any_of(settings.begin(), settings.end(),
                                         [&](const auto& s) { return s.first == found; });
        const QRegularExpressionMatch page = PagePlaceholder().match(found);
        if (!setting && !(page.hasMatch() && page.capturedLength() == found.size()))
            Fail(QStringLiteral("Segnaposto sconosciuto nella guida: %1").arg(found));
    }
}

// @PAGINA:name@ replaced by the page numbers found so far; "00" for a name not yet placed,
// which takes the room of a two-digit number.
QString FillPages(const QString& html, const QMap<QString, int>& pages) {
    QString out;
    qsizetype last = 0;
    for (auto it = PagePlaceholder().globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += html.mid(last, m.capturedStart() - last);
        const auto page = pages.constFind(m.captured(1));
        out += page == pages.constEnd() ? QStringLiteral("00") : QString::number(*page);
        last = m.capturedEnd();
    }
    out += html.mid(last);
    return out;
}

// The pictures the source names, each with the largest size (in screen pixels, 96 to the
// inch) at which an <img> element shows it; -1 when an element gives no size.
QMap<QString, double> PictureSizes(const QString& html) {
    static const QRegularExpression img(QStringLiteral("<img\\b[^>]*>"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression src(QStringLiteral("\\bsrc\\s*=\\s*\"([^\"]+)\""),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression side(QStringLiteral("\\b(?:width|height)\\s*=\\s*\"?([0-9]+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    QMap<QString, double> sizes;
    for (auto it = img.globalMatch(html); it.hasNext();) {
        const QString tag = it.next().captured(0);
        const QRegularExpressionMatch name = src.match(tag);
        if (!name.hasMatch()) continue;
        double largest = 0;
        for (auto s = side.globalMatch(tag); s.hasNext();)
            largest = std::max(largest, s.next().captured(1).toDouble());
        const double shown = largest > 0 ? largest : -1;
        const auto found = sizes.find(name.captured(1));
        if (found == sizes.end())
            sizes.insert(name.captured(1), shown);
        else if (*found > 0)
            *found = shown < 0 ? shown : std::max(*found, shown);
    }
    return sizes;
}

// The pictures the source names, read from files beside it. An SVG picture is drawn with
// twice as many pixels as the page shows it with, so it stays sharp on paper and in a
// zoomed viewer; one that no element gives a size to is drawn 1200 pixels wide.
QMap<QString, QImage> LoadPictures(const QString& html, const QDir& base) {
    QMap<QString, QImage> pictures;
    const QMap<QString, double> sizes = PictureSizes(html);
    for (auto it = sizes.constBegin(); it != sizes.constEnd(); ++it) {
        const QString path = base.filePath(it.key());
        QImage image;
        if (it.key().endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
            QSvgRenderer svg(path);
            if (!svg.isValid())
                Fail(QStringLiteral("Impossibile leggere l'immagine \"%1\".").arg(path));
            QSizeF size = svg.defaultSize();
            if (size.isEmpty()) size = svg.viewBoxF().size();
            if (size.isEmpty()) size = QSizeF(100, 100);
            const double wanted = it.value() > 0 ? it.value() * kResolution / 96.0 * 2 : 1200;
            const double scale = wanted / std::max(size.width(), size.height());
            image = QImage(QSize(qCeil(size.width() * scale), qCeil(size.height() * scale)),
                           QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            svg.render(&painter);
        } else {
            image = QImage(path);
        }
        if (image.isNull())
            Fail(QStringLiteral("Impossibile leggere l'immagine \"%1\".").arg(path));
        pictures.insert(it.key(), image);
    }
    return pictures;
}

// The text area of a page, in pixels of the PDF writer.
struct PageGeometry {
    double mm = 0;
    QSizeF page;
    QRectF text;
};

PageGeometry Geometry(const QPdfWriter& writer) {
    PageGeometry g;
    g.mm = writer.resolution() / 25.4;
    g.page = QSizeF(writer.width(), writer.height());
    g.text = QRectF(kMarginLeft * g.mm, kMarginTop * g.mm,
                    g.page.width() - (kMarginLeft + kMarginRight) * g.mm,
                    g.page.height() - (kMarginTop + kMarginBottom) * g.mm);
    return g;
}

int PageOf(double y, double pageHeight) {
    return int(std::floor(y / pageHeight)) + 1;
}

// One item of the document's top level: a paragraph or a table.
struct Item {
    QTextBlock block;            // valid for a paragraph
    QTextFrame* frame = nullptr; // set for a table
    QRectF rect;                 // where the layout put it

    bool isHeading() const { return block.isValid() && block.blockFormat().headingLevel() > 0; }
    bool breaksBefore() const {
        const QTextFormat::PageBreakFlags flags =
            frame ? frame->frameFormat().pageBreakPolicy() : block.blockFormat().pageBreakPolicy();
        return flags & QTextFormat::PageBreak_AlwaysBefore;
    }
    void breakBefore() const {
        if (frame) {
            QTextFrameFormat f = frame->frameFormat();
            f.setPageBreakPolicy(f.pageBreakPolicy() | QTextFormat::PageBreak_AlwaysBefore);
            frame->setFrameFormat(f);
        } else {
            QTextBlockFormat f = block.blockFormat();
            f.setPageBreakPolicy(f.pageBreakPolicy() | QTextFormat::PageBreak_AlwaysBefore);
            QTextCursor(block).setBlockFormat(f);
        }
    }
};

std::vector<Item> TopLevelItems(QTextDocument& doc) {
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    std::vector<Item> items;
    for (auto it = doc.rootFrame()->begin(); !it.atEnd(); ++it) {
        Item item;
        if (QTextFrame* frame = it.currentFrame()) {
            item.frame = frame;
            item.rect = layout->frameBoundingRect(frame);
        } else {
            item.block = it.currentBlock();
            item.rect = layout->blockBoundingRect(item.block);
        }
        items.push_back(item);
    }
    return items;
}

// Finds the first item that the page layout leaves badly placed and makes it start a new
// page: a heading too near the foot of its page, or a table of modest height (a code
// sample, a note, a short list) of which the smaller part would stay at the foot of a
// page. A moved table takes with it the short paragraph that introduces it and the heading
// above them. False when nothing needs moving.
bool MoveOneToNextPage(QTextDocument& doc, const PageGeometry& g) {
    const double pageHeight = g.text.height();
    const double room = kRoomUnderHeading * g.mm;
    const std::vector<Item> items = TopLevelItems(doc);
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        if (item.breaksBefore()) continue;
        const int page = PageOf(item.rect.top(), pageHeight);
        const bool atPageTop = item.rect.top() - (page - 1) * pageHeight < 1.0;
        if (atPageTop) continue;
        if (item.isHeading()) {
            if (item.rect.bottom() + room <= page * pageHeight) continue;
            item.breakBefore();
            return true;
        }
        if (!item.frame || item.rect.height() > kKeepTableHeight * pageHeight) continue;
        // A table that the layout itself pushed to the next page still paints the edge of
        // its background at the foot of the page before, unless it is told to break.
        const bool pushed = item.rect.top() - (page - 1) * pageHeight < 5 * g.mm;
        if (!pushed) {
            if (PageOf(item.rect.bottom() - 1.0, pageHeight) == page) continue;
            const double onFirstPage = page * pageHeight - item.rect.top();
            if (onFirstPage >= item.rect.height() / 2) continue;
        }
        size_t first = i;
        if (first > 0 && items[first - 1].block.isValid() && !items[first - 1].isHeading() &&
            !items[first - 1].block.textList() && items[first - 1].rect.height() < 15 * g.mm)
            --first;
        if (first > 0 && items[first - 1].isHeading()) --first;
        items[first].breakBefore();
        return true;
    }
    return false;
}

// Moves items to the next page until none is badly placed. Items are taken in document
// order and the whole document is laid out again after each move, so each one is measured
// where the earlier moves left it.
void KeepTogether(QTextDocument& doc, const PageGeometry& g) {
    for (int moves = 0; MoveOneToNextPage(doc, g); ++moves) {
        if (moves > 1000) Fail(QStringLiteral("Impaginazione della guida non riuscita."));
        // Setting the page size lays the whole document out afresh.
        doc.setPageSize(g.text.size());
    }
}

// A document that takes its pictures from the ones read beforehand, whenever the layout
// asks for them (also while the HTML is being read in).
class GuideDocument : public QTextDocument {
public:
    explicit GuideDocument(const QMap<QString, QImage>& pictures) : pictures_(pictures) {}

protected:
    QVariant loadResource(int type, const QUrl& name) override {
        if (type == QTextDocument::ImageResource) {
            const auto it = pictures_.constFind(name.toString());
            if (it != pictures_.constEnd()) return *it;
        }
        return QTextDocument::loadResource(type, name);
    }

private:
    const QMap<QString, QImage>& pictures_;
};

std::unique_ptr<QTextDocument> LayOut(const QString& html, const QMap<QString, QImage>& pictures,
                                      QPdfWriter& writer, const PageGeometry& g) {
    auto doc = std::make_unique<GuideDocument>(pictures);
    // Font sizes and lengths are resolved for the PDF writer, as a printed document is.
    doc->documentLayout()->setPaintDevice(&writer);
    QFont font(kBodyFont);
    font.setPointSizeF(10);
    doc->setDefaultFont(font);
    doc->setDocumentMargin(0);
    doc->setPageSize(g.text.size());
    doc->setHtml(html);
    KeepTogether(*doc, g);
    return doc;
}

// The page of each named anchor of the laid-out document.
QMap<QString, int> AnchorPages(QTextDocument& doc, double pageHeight) {
    QMap<QString, int> pages;
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QStringList names = it.fragment().charFormat().anchorNames();
            if (names.isEmpty()) continue;
            const int page = PageOf(layout->blockBoundingRect(block).top(), pageHeight);
            for (const QString& name : names)
                if (!pages.contains(name)) pages.insert(name, page);
        }
    }
    return pages;
}

void DrawFooter(QPainter& painter, const PageGeometry& g, int page, int pages) {
    painter.save();
    const double ruleY = g.page.height() - (kMarginBottom - 7.0) * g.mm;
    QPen pen(QColor(0x9D, 0xB7, 0xD5));
    pen.setWidthF(0.3 * g.mm);
    painter.setPen(pen);
    painter.drawLine(QPointF(g.text.left(), ruleY), QPointF(g.text.right(), ruleY));

    QFont font(kBodyFont);
    font.setPointSizeF(8);
    painter.setFont(font);
    painter.setPen(QColor(0x55, 0x5F, 0x6B));
    const QRectF line(g.text.left(), ruleY + 1.5 * g.mm, g.text.width(), 6 * g.mm);
    painter.drawText(line, Qt::AlignLeft | Qt::AlignTop, kFooterTitle);
    painter.drawText(line, Qt::AlignRight | Qt::AlignTop,
                     QStringLiteral("Pagina %1 di %2").arg(page).arg(pages));
    painter.restore();
}

void WritePdf(const QString& html, const QMap<QString, QImage>& pictures,
              const QStringList& anchors, const QString& outPath) {
    QSaveFile out(outPath);
    if (!out.open(QIODevice::WriteOnly))
        Fail(QStringLiteral("Impossibile scrivere il file \"%1\".").arg(outPath));

    QPdfWriter writer(&out);
    writer.setResolution(kResolution);
    writer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    writer.setTitle(kDocumentTitle);
    writer.setCreator(QStringLiteral("Stockaro"));
    const PageGeometry g = Geometry(writer);

    // The table of contents names page numbers that depend on the layout, which the
    // numbers themselves may shift: lay out again until the numbers stand still.
    QMap<QString, int> pages;
    std::unique_ptr<QTextDocument> doc;
    for (int round = 0;; ++round) {
        doc = LayOut(FillPages(html, pages), pictures, writer, g);
        const QMap<QString, int> found = AnchorPages(*doc, g.text.height());
        for (const QString& name : anchors)
            if (!found.contains(name))
                Fail(QStringLiteral("L'indice della guida nomina un punto che non esiste: "
                                    "<a name=\"%1\">.")
                         .arg(name));
        QMap<QString, int> wanted;
        for (const QString& name : anchors)
            wanted.insert(name, found.value(name));
        if (wanted == pages) break;
        if (round == 5) Fail(QStringLiteral("I numeri di pagina dell'indice non si stabilizzano."));
        pages = wanted;
    }

    const int pageCount = doc->pageCount();
    QPainter painter;
    if (!painter.begin(&writer))
        Fail(QStringLiteral("Impossibile scrivere il file \"%1\".").arg(outPath));
    painter.setRenderHint(QPainter::Antialiasing);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    for (int i = 0; i < pageCount; ++i) {
        if (i > 0) writer.newPage();
        const QRectF onPage(0, i * g.text.height(), g.text.width(), g.text.height());
        painter.save();
        painter.translate(g.text.topLeft() - onPage.topLeft());
        painter.setClipRect(onPage);
        // A line that starts right at the foot of the page belongs to the next page; a clip
        // a hair short of the foot keeps it from being written here as well, hidden under
        // the painter's clip but still found by a viewer's search.
        context.clip = onPage.adjusted(0, 0, 0, -1);
        doc->documentLayout()->draw(&painter, context);
        painter.restore();
        // The cover carries no footer; it counts as page 1.
        if (i > 0) DrawFooter(painter, g, i + 1, pageCount);
    }
    if (!painter.end() || !out.commit())
        Fail(QStringLiteral("Impossibile scrivere il file \"%1\".").arg(outPath));
    std::printf("%s: %d pagine\n", qPrintable(QDir::toNativeSeparators(outPath)), pageCount);
}

} // namespace

int main(int argc, char** argv) {
    // The guide is drawn without a screen, so the build needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fputs("Uso: stockaro-make-guide SORGENTE.html GUIDA.pdf\n", stderr);
        return 2;
    }
    try {
        const QString source = ReadSource(args[1]);
        CheckPlaceholders(source);
        const QString html = FillSettings(source);
        const QMap<QString, QImage> pictures = LoadPictures(html, QFileInfo(args[1]).absoluteDir());
        WritePdf(html, pictures, PageAnchors(html), args[2]);
    } catch (const Failure& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
