#pragma once
// Root of the program's own exception classes: a message text, nothing more.
// Handlers that catch `Exception` show `Message` to the user.

#include <QString>
#include <QByteArray>
#include <exception>

// Why a file could not be used, for a caller that tells the user in words
// of the chosen language; the message says the same in English.
struct FileFault {
    enum Kind {
        None, Directory, NamedPipe, Socket, CharacterDevice, BlockDevice, NotRegular, TooLarge, System,
        ReadInPart,   // a history that goes on after the end of its document
        ListTooLong,  // a friendly list longer than Limit characters
        ForeignLink,  // a symbolic link of user Limit (neither the user nor root), not followed
    };
    FileFault() = default;
    FileFault(Kind what, long long limit = 0, int err = 0) : What(what), Limit(limit), Errno(err) {}

    Kind What = None;
    long long Limit = 0;  // TooLarge: the most bytes such a file may have; ListTooLong: characters;
                          // ForeignLink: the link owner's uid
    int Errno = 0;        // System: the error number, 0 when not known
    // The reason in the message's words without the file's name, for a
    // caller that names the file itself; empty when the message has none.
    QString Reason;
};

class Exception : public std::exception {
public:
    explicit Exception(QString message, FileFault fault = {})
        : Message(std::move(message)), Fault(fault), m_utf8(Message.toUtf8())
    {
    }
    const char* what() const noexcept override { return m_utf8.constData(); }

    QString Message;
    FileFault Fault;

private:
    QByteArray m_utf8;
};
