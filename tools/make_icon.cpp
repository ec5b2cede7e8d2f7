// Renders the program icon from its SVG drawing into the PNG sizes that desktops without
// SVG support, and the software centres, look for.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv) {
    // Drawing into an image needs no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool sized = false;
    const int size = args.size() == 4 ? args[3].toInt(&sized) : 0;
    if (!sized || size <= 0) {
        std::fputs("Uso: stockaro-make-icon ICONA.svg ICONA.png LATO\n", stderr);
        return 2;
    }
    QSvgRenderer svg(args[1]);
    if (!svg.isValid()) {
        std::fprintf(stderr, "Disegno non valido: %s\n", qPrintable(args[1]));
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
    }
    if (!image.save(args[2], "PNG")) {
        std::fprintf(stderr, "Impossibile scrivere %s\n", qPrintable(args[2]));
        return 1;
    }
    return 0;
}
