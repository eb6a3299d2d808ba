/*
 * Looks a symbol name up in a fixed table, renders the matching SVG and tints it to one colour.
 * image() does the drawing and touches no pixmap, so prepare() can run it off the main thread and
 * leave the result in a store shared with pixmap(). pixmap() looks in Qt's pixmap cache first,
 * then in that store, and draws the icon itself only when both come up empty. Both sides build
 * their key with keyOf(), so an icon prepared with other arguments is not found.
 */
#include "shell/look/Icons.h"

#include "shell/look/DrawnAhead.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace {

// Symbol names of the design mapped to the files of the icon set (resources/icons).
const QHash<QString, QString>& table() {
    // Built once on first use, which C++ makes thread-safe, and only read afterwards. Several
    // symbols may share a file: "lock" and "lock.fill" both give "lock".
    static const QHash<QString, QString> symbols = {
        {"house", "house"},
        {"arrow.down.circle", "circle-arrow-down"},
        {"wand.and.stars", "wand-sparkles"},
        {"bubble.left.and.bubble.right", "messages-square"},
        {"printer", "printer"},
        {"sidebar.left", "panel-left"},
        {"square.on.square", "copy"},
        {"chart.pie", "chart-pie"},
        {"arrow.right.circle", "circle-arrow-right"},
        {"lock", "lock"},
        {"icloud.and.arrow.down", "cloud-download"},
        {"iphone", "smartphone"},
        {"laptopcomputer", "laptop"},
        {"globe", "globe"},
        {"checkmark", "check"},
        {"square.and.arrow.up", "share"},
        {"wifi", "wifi"},
        {"icloud", "cloud"},
        {"externaldrive", "hard-drive"},
        {"checkmark.circle.fill", "circle-check"},
        {"circle", "circle"},
        {"video", "video"},
        {"photo", "image"},
        {"film", "film"},
        {"trash", "trash-2"},
        {"doc.richtext", "file-text"},
        {"folder", "folder"},
        {"iphone.gen3.radiowaves.left.and.right", "smartphone-nfc"},
        {"iphone.gen3.slash", "phone-off"},
        {"lock.iphone", "lock-keyhole"},
        {"exclamationmark.triangle", "triangle-alert"},
        {"square.and.arrow.down", "download"},
        {"xmark.circle.fill", "circle-x"},
        {"lock.fill", "lock"},
        {"lock.open.fill", "lock-open"},
        {"eye", "eye"},
        {"tray.and.arrow.up", "archive-restore"},
        {"doc", "file"},
        {"music.note", "file-audio"},
        {"doc.text", "file-text"},
        {"doc.zipper", "file-archive"},
        {"chevron.right", "chevron-right"},
        {"folder.fill", "folder"},
        {"bubble.left.and.bubble.right.fill", "messages-square"},
        {"chevron.up", "chevron-up"},
        {"chevron.down", "chevron-down"},
        {"xmark", "x"},
    };
    return symbols;
}

} // namespace

namespace Icons {

// Asks the table only; image() can still return null if the file does not open.
bool has(const QString& symbol) { return table().contains(symbol); }

QImage image(const QString& symbol, const QColor& color, int size, qreal devicePixelRatio) {
    const auto found = table().constFind(symbol);
    if (found == table().constEnd())
        return {};
    QFile file(QStringLiteral(":/icons/%1.svg").arg(*found));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The set draws with "currentColor"; draw in black, then tint.
    QByteArray svg = file.readAll();
    // Black serves only as coverage: the tint below replaces the colour and keeps the alpha.
    svg.replace("currentColor", "#000000");
    QSvgRenderer renderer(svg);
    // Rounded to whole pixels and at least 1, so the image is never empty: 14 at ratio 1.25 is
    // 17.5, which gives 18.
    const int pixels = qMax(1, qRound(size * devicePixelRatio));
    QImage result(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    // SourceIn keeps the drawn alpha and multiplies it by that of the colour, so edges stay smooth
    // and a translucent colour gives a translucent icon.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), color);
    painter.end();
    // Set only after painting: a painter on an image with ratio 2 would scale the pixel rectangle
    // above once more and draw the icon twice too large.
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

namespace {

QString keyOf(const QString& symbol, const QColor& color, int size, qreal devicePixelRatio) {
    // Qt's pixmap cache is shared by the whole program, hence the prefix. Black "checkmark" at 14
    // and ratio 1 gives "ferrolin-icon/checkmark/ff000000/14/1".
    return QStringLiteral("ferrolin-icon/%1/%2/%3/%4")
        .arg(symbol)
        .arg(color.rgba(), 8, 16, QLatin1Char('0'))
        .arg(size)
        .arg(devicePixelRatio);
}

DrawnAhead<QString, QImage> ahead;

} // namespace

void prepare(const QString& symbol, const QColor& color, int size, qreal devicePixelRatio) {
    QImage drawn = image(symbol, color, size, devicePixelRatio);
    if (!drawn.isNull())
        ahead.put(keyOf(symbol, color, size, devicePixelRatio), std::move(drawn));
}

QPixmap pixmap(const QString& symbol, const QColor& color, int size, qreal devicePixelRatio) {
    // Lists and rows draw their icons at every paint: each symbol is drawn once per colour, size
    // and ratio, then shared.
    const QString key = keyOf(symbol, color, size, devicePixelRatio);
    QPixmap result;
    if (QPixmapCache::find(key, &result))
        return result;
    QImage drawn = ahead.take(key).value_or(QImage());
    // Nothing was prepared under this key, so the icon is drawn now, on the calling thread.
    if (drawn.isNull())
        drawn = image(symbol, color, size, devicePixelRatio);
    result = QPixmap::fromImage(std::move(drawn));
    // A null result is not cached, so an unknown name goes through the lookup again at each call.
    if (!result.isNull())
        QPixmapCache::insert(key, result);
    return result;
}

} // namespace Icons
