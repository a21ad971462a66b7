#pragma once
// The folders a test or benchmark program works in: a program folder, a
// config folder (XDG_CONFIG_HOME) and a current directory of its own, made
// when the program starts and removed when it ends. Nothing the code under
// test writes can then land beside the built program, in the user's
// settings or autostart folder, or in the folder the run was started from.
//
// Programs that link the application also point its data files at
// ProgramFolder() (SetProgramFolder); the built program's folder is never
// the one the code under test writes to.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

class TestSandbox {
public:
    TestSandbox()
        : m_root(QDir::tempPath() + QStringLiteral("/tarnwick-test-XXXXXX"))
        , m_oldCurrent(QDir::currentPath())
    {
        if (!m_root.isValid() || !QDir().mkpath(ProgramFolder()) || !QDir().mkpath(ConfigFolder())
            || !QDir().mkpath(CurrentFolder()) || !QDir::setCurrent(CurrentFolder())) {
            std::fprintf(stderr, "test sandbox: cannot make its folders under %s\n",
                         qPrintable(QDir::tempPath()));
            std::exit(2);
        }
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(ConfigFolder()));
    }
    ~TestSandbox() { QDir::setCurrent(m_oldCurrent); }
    TestSandbox(const TestSandbox&) = delete;
    TestSandbox& operator=(const TestSandbox&) = delete;

    QString ProgramFolder() const { return m_root.filePath(QStringLiteral("program")); }
    QString ConfigFolder() const { return m_root.filePath(QStringLiteral("config")); }
    QString CurrentFolder() const { return m_root.filePath(QStringLiteral("run")); }

private:
    QTemporaryDir m_root;
    QString m_oldCurrent;
};
