#pragma once
// A named pipe that something writes to for a while: a reader that wrongly
// opens it gets `content` and the pipe's end instead of blocking for ever,
// so a test of "pipes are refused" fails rather than hangs.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

class FifoFeeder {
public:
    FifoFeeder(const QString& path, QByteArray content) : m_path(QFile::encodeName(path)), m_content(std::move(content))
    {
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
        if (m_made)
            m_writer = std::thread([this] { Feed(); });
    }
    ~FifoFeeder()
    {
        m_done = true;
        if (m_writer.joinable())
            m_writer.join();
    }
    bool Made() const { return m_made; }

private:
    void Feed()
    {
        // About three seconds: opening for writing succeeds only once a
        // reader has the pipe open.
        for (int i = 0; i < 300 && !m_done; ++i) {
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                [[maybe_unused]] const ssize_t n = ::write(fd, m_content.constData(), size_t(m_content.size()));
                ::close(fd);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    QByteArray m_path;
    QByteArray m_content;
    bool m_made = false;
    std::atomic<bool> m_done{false};
    std::thread m_writer;
};
