#pragma once
// The folders a test or benchmark program works in: a program folder, a
// config folder (XDG_CONFIG_HOME), a runtime folder (XDG_RUNTIME_DIR; Qt
// would make /tmp/runtime-$USER without one and leave it) and a current
// directory of its own, made when the program starts and removed when it
// ends. Nothing the code under test writes can then land beside the built
// program, in the user's settings or autostart folder, in the folder the run
// was started from, or in the shared temporary folder.
//
// Programs that link the application also point its data files at
// ProgramFolder() (SetProgramFolder); the built program's folder is never
// the one the code under test writes to.
//
// A process the test starts again (GoogleTest's death tests run the program
// once more for each) works in the folders of the one that started it,
// which removes them.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

class TestSandbox {
public:
    TestSandbox() : m_oldCurrent(QDir::currentPath())
    {
        const QString inherited = qEnvironmentVariable("TARNWICK_TEST_SANDBOX");
        if (!inherited.isEmpty() && QFileInfo(inherited).isDir()) {
            m_root = inherited;
        } else {
            m_owned = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tarnwick-test-XXXXXX"));
            if (m_owned->isValid())
                m_root = m_owned->path();
        }
        if (m_root.isEmpty() || !QDir().mkpath(ProgramFolder()) || !QDir().mkpath(ConfigFolder())
            || !QDir().mkpath(RuntimeFolder())
            || !QFile::setPermissions(RuntimeFolder(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)
            || !QDir().mkpath(CurrentFolder()) || !QDir::setCurrent(CurrentFolder())) {
            std::fprintf(stderr, "test sandbox: cannot make its folders under %s\n",
                         qPrintable(QDir::tempPath()));
            std::exit(2);
        }
        qputenv("TARNWICK_TEST_SANDBOX", QFile::encodeName(m_root));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(ConfigFolder()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(RuntimeFolder()));
    }
    ~TestSandbox()
    {
        QDir::setCurrent(m_oldCurrent);
        if (m_owned)
            qunsetenv("TARNWICK_TEST_SANDBOX");
    }
    TestSandbox(const TestSandbox&) = delete;
    TestSandbox& operator=(const TestSandbox&) = delete;

    QString ProgramFolder() const { return m_root + QStringLiteral("/program"); }
    QString ConfigFolder() const { return m_root + QStringLiteral("/config"); }
    QString RuntimeFolder() const { return m_root + QStringLiteral("/runtime"); }
    QString CurrentFolder() const { return m_root + QStringLiteral("/run"); }

private:
    QString m_oldCurrent;
    std::unique_ptr<QTemporaryDir> m_owned;
    QString m_root;
};
