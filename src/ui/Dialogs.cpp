#include "Dialogs.h"

#include "Application.h"

#include <QApplication>

#include <cstdio>

namespace {
TMessageBoxHook& Hook()
{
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
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
        std::fflush(stderr);
        return;
    }
    if (Hook()) {
        Hook()(caption, text, icon);
        return;
    }
    QMessageBox box(icon, caption, text, QMessageBox::Ok, QApplication::activeWindow());
    // The text may carry names and messages from outside: never markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
