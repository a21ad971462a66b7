#pragma once
// The main window's pictures: our own scalable drawings under resources/icons,
// rendered at the size each place needs.

#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>

namespace TwickuPictures
{
// One drawing ("known", "tarnwick", "exbar-history", ...) rendered square at
// size pixels; a null pixmap when there is no such drawing.
QPixmap Render(const QString& name, int size);

// Window and tray icon, with every size from 16 to 128 pixels.
QIcon ApplicationIcon();

// ImageList1: 32 x 32, 0 known, 1 unknown, 2 friendly.
QList<QPixmap> ListImages();

// ImageListExBar: 16 x 16, at the explorer-bar items' image indices (0..6).
QList<QPixmap> ExplorerBarImages();

// Image1 of the about page, 96 x 96.
QPixmap AboutPicture();
} // namespace TwickuPictures
