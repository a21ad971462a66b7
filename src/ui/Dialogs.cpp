/*
 * Routes each notice to one of several outlets in turn. ShowMessageBox first writes the notice to
 * standard error in an unattended run. Both functions then hand it to a set hook, then let
 * ModalBoxTakenByStandIn take it, and only then build a real QMessageBox.
 */
#include "Dialogs.h"

#include "Application.h"
#include "ModalBox.h"

#include <QApplication>
#include <QScreen>

#include <cstdio>

namespace {
TMessageBoxHook& Hook()
{
    // A function-local static is built on first use, so setting or reading the hook never depends
    // on the order in which files' statics are initialised.
    static TMessageBoxHook hook;
    return hook;
}
}

void SetMessageBoxHook(TMessageBoxHook hook)
{
    Hook() = std::move(hook);
}

void ShowMessageBox(const QString& caption, const QString& text, QMessageBox::Icon icon)
{
    if (Unattended()) {
        // Nothing modal may block an unattended run, so the notice is flushed to standard error at
        // once and neither the hook nor the box is used.
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
        std::fflush(stderr);
        return;
    }
    if (Hook()) {
        Hook()(caption, text, icon);
        return;
    }
    if (platform::ModalBoxTakenByStandIn(caption, text))
        return;
    QMessageBox box(icon, caption, text, QMessageBox::Ok, QApplication::activeWindow());
    // The text may carry names and messages from outside: never markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void ShowScreenCentredMessageBox(const QString& caption, const QString& text, QMessageBox::Icon icon)
{
    if (Hook()) {
        Hook()(caption, text, icon);
        return;
    }
    if (platform::ModalBoxTakenByStandIn(caption, text))
        return;
    QMessageBox box(icon, caption, text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    // The size is settled first so that frameGeometry gives the real frame to centre, not the size
    // of a box that has not yet been laid out.
    box.adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = box.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        box.move(frame.topLeft());
    }
    box.exec();
}
