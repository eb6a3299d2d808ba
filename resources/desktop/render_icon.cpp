// Draws the application icon's PNG sizes from its SVG at build time, for the desktop's icon theme:
//   render_icon <icon.svg> <output folder> <name> <size>...
// writes <output folder>/<size>x<size>/<name>.png for each size.

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

// Bad arguments end with status 2, an SVG that can't be drawn or a file that can't be written with
// 1. Sizes are checked and drawn one after another, so a bad one stops the run but leaves the
// icons of the sizes before it.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 5) {
        std::fprintf(stderr, "usage: render_icon <icon.svg> <output folder> <name> <size>...\n");
        return 2;
    }
    QSvgRenderer renderer(arguments[1]);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "render_icon: %s is no SVG image that can be drawn\n", qPrintable(arguments[1]));
        return 1;
    }
    const QString& name = arguments[3];
    for (const QString& given : arguments.mid(4)) {
        bool ok = false;
        const int size = given.toInt(&ok);
        if (!ok || size <= 0 || size > 4096) {
            std::fprintf(stderr, "render_icon: %s is no icon size\n", qPrintable(given));
            return 2;
        }
        // A new QImage holds uninitialised pixels, so it must be filled before the icon is drawn
        // over it.
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The target rectangle scales the drawing to the whole square, whatever size the SVG
        // itself declares.
        renderer.render(&painter, QRectF(0, 0, size, size));
        painter.end();
        // Both %1 take the same number: 48 gives the folder 48x48.
        const QString folder = QDir(arguments[2]).filePath(QStringLiteral("%1x%1").arg(size));
        const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
        if (!QDir().mkpath(folder) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "render_icon: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
