#pragma once
// A modal message box with one OK button, as the program shows its notices.
// Tests replace the box by a hook that records caption, text and icon.

#include <QMessageBox>
#include <QString>

#include <functional>

void ShowMessageBox(const QString& caption, const QString& text, QMessageBox::Icon icon);

using TMessageBoxHook = std::function<void(const QString& caption, const QString& text, QMessageBox::Icon icon)>;
void SetMessageBoxHook(TMessageBoxHook hook);

// The same box with no owner window, centred on the screen.
void ShowScreenCentredMessageBox(const QString& caption, const QString& text, QMessageBox::Icon icon);
