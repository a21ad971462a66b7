#pragma once
// Root of the program's own exception classes: a message text, nothing more.
// Handlers that catch `Exception` show `Message` to the user.

#include <QString>
#include <QByteArray>
#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(QString message) : Message(std::move(message)), m_utf8(Message.toUtf8()) {}
    const char* what() const noexcept override { return m_utf8.constData(); }

    QString Message;

private:
    QByteArray m_utf8;
};
