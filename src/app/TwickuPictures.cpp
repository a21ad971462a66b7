/*
 * Renders the SVG drawings stored in the Qt resources into square, transparent pixmaps. Render
 * does the drawing at a given size, and the other functions only call it with fixed names and
 * sizes. A drawing that fails to load gives a null pixmap, which still takes its place in the
 * returned lists, so later images keep their indices.
 */
#include "TwickuPictures.h"

#include <QPainter>
#include <QSvgRenderer>

namespace TwickuPictures
{

QPixmap Render(const QString& name, int size)
{
    QSvgRenderer renderer(QStringLiteral(":/tarnwick/icons/%1.svg").arg(name));
    if (!renderer.isValid())
        return {};
    QPixmap pixmap(size, size);
    // A new pixmap's content is undefined, so without this fill the drawing's empty areas would
    // show garbage.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, size, size));
    return pixmap;
}

QIcon ApplicationIcon()
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 96, 128})
        icon.addPixmap(Render(QStringLiteral("tarnwick"), size));
    return icon;
}

QList<QPixmap> ListImages()
{
    return {Render(QStringLiteral("known"), 32), Render(QStringLiteral("unknown"), 32),
            Render(QStringLiteral("friendly"), 32)};
}

QList<QPixmap> ExplorerBarImages()
{
    // Index 5 belongs to an item the bar does not show; it keeps its slot so
    // that the "about" item finds its image at 6.
    static const char* const names[] = {"exbar-connected", "exbar-friendly", "exbar-settings", "exbar-advanced",
                                        "exbar-history",   "exbar-help",     "exbar-about"};
    QList<QPixmap> images;
    // The array's order is the bar's image index, so "exbar-about" is always image 6.
    for (const char* name : names)
        images << Render(QLatin1String(name), 16);
    return images;
}

QPixmap AboutPicture()
{
    return Render(QStringLiteral("tarnwick"), 96);
}

} // namespace TwickuPictures
