#pragma once
// A program folder of the test's own for a main window that the test process
// makes, with the translation files beside it; the error boxes are collected
// instead of shown. The old folder and hook come back when it goes.

#include "AppInfo.h"
#include "Application.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace lab {

class WindowFolder {
public:
    WindowFolder()
    {
        m_ok = m_folder.isValid();
        for (const char* name : {"german.xml", "english.xml"})
            m_ok = m_ok && QFile::copy(QStringLiteral(TARNWICK_RESOURCES_DIR "/") + QLatin1String(name),
                                       m_folder.filePath(QLatin1String(name)));
        SetProgramFolder(m_folder.path());
        SetShowExceptionHook([this](const QString&, const QString& text) { Errors << text; });
    }
    ~WindowFolder()
    {
        SetShowExceptionHook({});
        SetProgramFolder(m_oldFolder);
    }
    WindowFolder(const WindowFolder&) = delete;
    WindowFolder& operator=(const WindowFolder&) = delete;

    bool Ok() const { return m_ok; }

    QStringList Errors;  // the texts of the error boxes the window raised

private:
    QString m_oldFolder = ProgramFolder();
    QTemporaryDir m_folder;
    bool m_ok = false;
};

} // namespace lab
