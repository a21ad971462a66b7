#pragma once
// The published properties of a window, as a translation file sets them:
// Caption, Left, Top, Width, Height, ClientWidth and ClientHeight. Put it
// right after Q_OBJECT in a top-level QWidget subclass.
//
// Left and Top place the window's frame, as QWidget::move does. The window
// manager draws the frame outside the window and tells its size only once
// the window is on screen, so Width and Height are the size the program
// gives the window, its client area, as the stored placement counts it too;
// they are the same as ClientWidth and ClientHeight. A size of 0 or below (a
// text that is no number reads as -1) is ignored: such a window could not be
// shown at all. A size beyond the desktop that all screens span is cut to it
// (see BoundedFormSize).

#include <QGuiApplication>
#include <QScreen>
#include <QSize>
#include <QWidget>

// A window larger than all screens together is never seen whole, and its
// backing store alone would take gigabytes: sizes are kept within the
// desktop, and never below 0.
inline QSize BoundedFormSize(QSize size)
{
    QSize desktop(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        desktop = screen->virtualGeometry().size();
    return size.expandedTo(QSize(0, 0)).boundedTo(desktop);
}

// Far beyond any desktop a position only overflows the window's edges; the
// translation brings such a window back onto a screen.
inline int BoundedFormPosition(int v)
{
    return qBound(-QWIDGETSIZE_MAX, v, QWIDGETSIZE_MAX);
}

#define TW_FORM_PROPERTIES                                                          \
    Q_PROPERTY(QString Caption READ windowTitle WRITE setWindowTitle)               \
    Q_PROPERTY(int Left READ GetFormLeft WRITE SetFormLeft)                         \
    Q_PROPERTY(int Top READ GetFormTop WRITE SetFormTop)                            \
    Q_PROPERTY(int Width READ GetFormWidth WRITE SetFormWidth)                      \
    Q_PROPERTY(int Height READ GetFormHeight WRITE SetFormHeight)                   \
    Q_PROPERTY(int ClientWidth READ GetFormWidth WRITE SetFormWidth)                \
    Q_PROPERTY(int ClientHeight READ GetFormHeight WRITE SetFormHeight)             \
public:                                                                             \
    int GetFormLeft() const { return x(); }                                         \
    void SetFormLeft(int v) { move(BoundedFormPosition(v), y()); }                  \
    int GetFormTop() const { return y(); }                                          \
    void SetFormTop(int v) { move(x(), BoundedFormPosition(v)); }                   \
    int GetFormWidth() const { return width(); }                                    \
    void SetFormWidth(int v)                                                        \
    {                                                                               \
        if (v > 0)                                                                  \
            resize(BoundedFormSize(QSize(v, height())));                            \
    }                                                                               \
    int GetFormHeight() const { return height(); }                                  \
    void SetFormHeight(int v)                                                       \
    {                                                                               \
        if (v > 0)                                                                  \
            resize(BoundedFormSize(QSize(width(), v)));                             \
    }                                                                               \
                                                                                    \
private:
