#pragma once
// The per-user settings store that stands in for the registry of the current
// user: QSettings in its native format. A key path such as
// "Software\Brackenfold Software\Tarnwick\Settings" names organisation
// "Brackenfold Software", application "Tarnwick" and group "Settings"; on
// Linux that is the INI file $XDG_CONFIG_HOME/Brackenfold Software/Tarnwick.conf,
// on Windows the registry key itself.
//
// Whole numbers (DWORD) are written as int values, texts (SZ) as strings: the
// registry keeps the two types; the INI file writes numbers bare and texts
// as QSettings quotes them, so a text that holds only digits looks like a
// number there. Readers therefore take numbers from either type: a text
// holding a decimal number reads as that number, a number reads as its
// decimal text.

#include "Exception.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class QSettings;
class QTemporaryDir;

// A failure of the store or of the start-up entry; the message names the file.
class ERegistryError : public Exception {
public:
    using Exception::Exception;
};

// One open key. Names below the key may go through subkeys ("Whitelist_Items\Count").
// Name lookups ignore letter case, as the registry does; an exact match wins.
// Writes are kept until Flush (or the destructor, which drops errors). A file
// that a save may not reach (another user's link) is read but takes no
// writes: each throws ERegistryError.
class TRegistryKey {
public:
    ~TRegistryKey();
    TRegistryKey(const TRegistryKey&) = delete;
    TRegistryKey& operator=(const TRegistryKey&) = delete;

    // The file (or registry key) this key lives in.
    QString FileName() const;

    // Whether the key holds no values and no subkeys (or does not exist).
    bool IsEmpty() const;
    bool ValueExists(const QString& name) const;
    // The value as text: a text as it is, a number in decimal. Nothing when the
    // value is missing or holds something that is no text.
    std::optional<QString> ReadText(const QString& name) const;
    // The value as a whole number: a number, or a text that holds a decimal
    // number (blanks around it allowed). Values up to 4294967295 are taken as
    // 32-bit DWORDs, so 4294967295 reads as -1. Nothing when the value is
    // missing or not such a number.
    std::optional<int> ReadInteger(const QString& name) const;
    void WriteInteger(const QString& name, int value);
    void WriteString(const QString& name, const QString& value);
    void DeleteValue(const QString& name);
    // Names of the values directly in subkey `subKey` ("" for this key).
    QStringList ValueNames(const QString& subKey = QString()) const;

    // Writes pending changes; ERegistryError when the file cannot be written.
    void Flush();

private:
    friend class TJvAppRegistryStorage;
    TRegistryKey(std::unique_ptr<QSettings> settings, QString path, std::unique_ptr<QTemporaryDir> work = {},
                 int workLock = -1, std::optional<Exception> refusal = {});
    QString Resolve(const QString& name) const;
    QString WriteFailedText() const;
    void RequireWritable() const;
    bool WorkWrittenWhole(const QByteArray& written) const;
    void NoteKey(const QString& key);
    QString FullKey(const QString& key) const;

    // A private folder beside the file (INI file only) holding the copy that
    // QSettings works on; Flush checks the copy and puts it in the file's
    // place. Destroyed after m_settings.
    std::unique_ptr<QTemporaryDir> m_work;
    // Held while the folder is in use, so that a start-up's clean-up of
    // stale temporary files leaves it alone.
    int m_workLock = -1;
    std::unique_ptr<QSettings> m_settings;
    QString m_path;
    // Why the file may not be written at all (a link that a save does not
    // follow), none when it may: every write then fails with it, so that
    // nothing is kept for a flush through the link.
    std::optional<Exception> m_refusal;
    bool m_dirty = false;
    // What this key itself changed, by full key: the values it wrote, and the
    // names it deleted (with everything below them). Flush checks these; the
    // rest of the file is foreign and may hold lines the INI format cannot
    // give back the same.
    QHash<QString, QVariant> m_written;
    QStringList m_deleted;
    // Key names by their case-folded form, for lookups that ignore letter
    // case; built on the first such lookup, dropped by every change.
    mutable QHash<QString, QString> m_foldedKeys;
    mutable bool m_foldedKeysValid = false;
};

// The store's component: its root key and the words a check box's state is
// written and read as.
class TJvAppRegistryStorage : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Root READ Root WRITE SetRoot)
    Q_PROPERTY(QStringList BooleanStringTrueValues READ BooleanStringTrueValues WRITE SetBooleanStringTrueValues)
    Q_PROPERTY(QStringList BooleanStringFalseValues READ BooleanStringFalseValues WRITE SetBooleanStringFalseValues)
public:
    explicit TJvAppRegistryStorage(QObject* owner = nullptr, const QString& name = QString());

    QString Root() const { return m_root; }
    // A root whose organisation or application part could lead the file out
    // of the configuration folder (empty, ".", "..", or holding "/") is
    // refused: the previous root stays.
    void SetRoot(const QString& root);
    // Whether Root\path names a file inside the configuration folder: an
    // organisation and an application below "Software", neither of them
    // empty, "." or "..", nor holding "/".
    bool KeepsToTheConfigFolder(const QString& path) const;
    QStringList BooleanStringTrueValues() const { return m_trueValues; }
    void SetBooleanStringTrueValues(const QStringList& words) { m_trueValues = words; }
    QStringList BooleanStringFalseValues() const { return m_falseValues; }
    void SetBooleanStringFalseValues(const QStringList& words) { m_falseValues = words; }

    // Opens the key Root\path (empty segments dropped). The path needs an
    // organisation and an application below "Software"; ERegistryError
    // otherwise, or when the file exists but cannot be read.
    std::unique_ptr<TRegistryKey> OpenKey(const QString& path) const;

    // The file that holds the key Root\path (for messages and tests).
    QString FileName(const QString& path) const;

private:
    struct Location {
        QString organisation, application, group;
    };
    static std::optional<Location> Locate(const QString& root, const QString& path);
    Location Locate(const QString& path) const;

    QString m_root = QStringLiteral("Software\\Brackenfold Software");
    QStringList m_trueValues{QStringLiteral("TRUE"), QStringLiteral("YES"), QStringLiteral("Y")};
    QStringList m_falseValues{QStringLiteral("FALSE"), QStringLiteral("NO"), QStringLiteral("N")};
};
