#pragma once
// The application object: a QApplication that shows an `Exception` leaving
// any event handler in the standard error box and goes on. The failed event
// counts as ignored, so a close event whose handler failed keeps the window
// open.

#include "Exception.h"

#include <QApplication>
#include <QString>

#include <functional>

class TApplication : public QApplication {
    Q_OBJECT
    // The program's title: caption of the standard error box. Kept apart
    // from Qt's application display name, which the X11 backend would append
    // to every window title ("Informationen zu — Tarnwick").
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
public:
    TApplication(int& argc, char** argv);

    QString Title() const;
    void SetTitle(const QString& title);

    bool notify(QObject* receiver, QEvent* event) override;
};

// The text of the standard error box for an exception message: the message,
// with "." appended when its last character sorts after ".".
QString ExceptionBoxText(const QString& message);

// The caption of the standard error box: the application title.
QString ApplicationTitle();

// Shows `e` in the standard error box: caption = application title, error
// icon, one OK button; modal, returns when the user confirmed it. Called on
// another thread, it has the main thread show the box and returns at once.
void ShowException(const Exception& e);

// Once the program is asked to end (SIGTERM, the session's end) nobody may
// be left waiting for an OK: the standard error box and the message boxes
// then write their text to standard error instead.
void SetUnattended(bool on);
bool Unattended();

// Tests replace the modal box: when set, ShowException calls the hook with
// caption and text instead of showing a box. Pass {} to show boxes again.
using TShowExceptionHook = std::function<void(const QString& caption, const QString& text)>;
void SetShowExceptionHook(TShowExceptionHook hook);
