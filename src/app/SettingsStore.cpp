#include "SettingsStore.h"

#include "AtomicSave.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QSet>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <limits>
#include <utility>

#include <unistd.h>

namespace
{
QString ToSettingsName(QString name)
{
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return name;
}
} // namespace

// --- TRegistryKey -----------------------------------------------------------

TRegistryKey::TRegistryKey(std::unique_ptr<QSettings> settings, QString path, std::unique_ptr<QTemporaryDir> work,
                           int workLock, std::optional<Exception> refusal)
    : m_work(std::move(work)),
      m_workLock(workLock),
      m_settings(std::move(settings)),
      m_path(std::move(path)),
      m_refusal(std::move(refusal))
{
}

TRegistryKey::~TRegistryKey()
{
    if (m_dirty) {
        try {
            Flush();
        } catch (const std::exception&) {
            // A destructor cannot pass the failure on; the old file stays.
        }
    }
    if (m_workLock >= 0)
        ::close(m_workLock);
}

QString TRegistryKey::FileName() const
{
    return m_path;
}

QString TRegistryKey::Resolve(const QString& name) const
{
    const QString wanted = ToSettingsName(name);
    if (m_settings->contains(wanted))
        return wanted;
    // One pass over the keys for all lookups: a damaged file with many keys
    // in other letter case would otherwise cost a pass per lookup.
    if (!m_foldedKeysValid) {
        m_foldedKeys.clear();
        const QStringList keys = m_settings->allKeys();
        for (const QString& key : keys) {
            const QString folded = key.toCaseFolded();
            if (!m_foldedKeys.contains(folded))  // the first of equal names wins
                m_foldedKeys.insert(folded, key);
        }
        m_foldedKeysValid = true;
    }
    return m_foldedKeys.value(wanted.toCaseFolded(), wanted);
}

bool TRegistryKey::IsEmpty() const
{
    return m_settings->allKeys().isEmpty();
}

bool TRegistryKey::ValueExists(const QString& name) const
{
    return m_settings->contains(Resolve(name));
}

std::optional<QString> TRegistryKey::ReadText(const QString& name) const
{
    const QVariant value = m_settings->value(Resolve(name));
    if (!value.isValid())
        return std::nullopt;
    // An INI line with bare commas ("1,2,3,4" written by hand) comes back as a list.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    if (value.canConvert<QString>()) {
        const QString text = value.toString();
        if (!text.isNull())
            return text;
    }
    return std::nullopt;
}

std::optional<int> TRegistryKey::ReadInteger(const QString& name) const
{
    const QVariant value = m_settings->value(Resolve(name));
    if (value.typeId() == QMetaType::Int)
        return value.toInt();
    const std::optional<QString> text = ReadText(name);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qlonglong number = text->trimmed().toLongLong(&ok, 10);
    if (!ok || number < std::numeric_limits<qint32>::min() || number > std::numeric_limits<quint32>::max())
        return std::nullopt;
    return static_cast<qint32>(static_cast<quint32>(number));
}

QString TRegistryKey::WriteFailedText() const
{
    return QStringLiteral("Could not write the settings file \"%1\".").arg(m_path);
}

void TRegistryKey::RequireWritable() const
{
    // Refused before QSettings holds the change: it would write it through
    // the link when it is destroyed.
    if (m_refusal)
        throw ERegistryError(WriteFailedText() + QLatin1Char(' ') + m_refusal->Message, m_refusal->Fault);
}

void TRegistryKey::WriteInteger(const QString& name, int value)
{
    RequireWritable();
    const QString key = Resolve(name);
    m_settings->setValue(key, value);
    m_dirty = true;
    m_written.insert(FullKey(key), value);
    NoteKey(key);
}

void TRegistryKey::WriteString(const QString& name, const QString& value)
{
    RequireWritable();
    const QString key = Resolve(name);
    m_settings->setValue(key, value);
    m_dirty = true;
    m_written.insert(FullKey(key), value);
    NoteKey(key);
}

QString TRegistryKey::FullKey(const QString& key) const
{
    const QString group = m_settings->group();
    return group.isEmpty() ? key : group + QLatin1Char('/') + key;
}

void TRegistryKey::NoteKey(const QString& key)
{
    if (!m_foldedKeysValid)
        return;
    const QString folded = key.toCaseFolded();
    if (!m_foldedKeys.contains(folded))
        m_foldedKeys.insert(folded, key);
}

void TRegistryKey::DeleteValue(const QString& name)
{
    RequireWritable();
    const QString key = Resolve(name);
    const QString full = FullKey(key);
    m_written.removeIf([&](const auto& it) { return it.key() == full || it.key().startsWith(full + QLatin1Char('/')); });
    m_deleted << full;
    m_settings->remove(key);
    m_dirty = true;
    m_foldedKeysValid = false;
}

QStringList TRegistryKey::ValueNames(const QString& subKey) const
{
    const QString group = subKey.isEmpty() ? QString() : Resolve(subKey);
    if (!group.isEmpty())
        m_settings->beginGroup(group);
    QStringList names = m_settings->childKeys();
    if (!group.isEmpty())
        m_settings->endGroup();
    return names;
}

bool TRegistryKey::WorkWrittenWhole(const QByteArray& written) const
{
    // Read back under a name of its own: QSettings shares what it has read
    // of one file name across the process.
    QTemporaryFile check(m_work->filePath(QStringLiteral("check-XXXXXX.conf")));
    if (!check.open() || check.write(written) != written.size() || !check.flush())
        return false;
    check.close();
    QSettings back(check.fileName(), QSettings::NativeFormat);
    back.setFallbacksEnabled(false);
    if (back.status() != QSettings::NoError)
        return false;
    const QStringList backKeys = back.allKeys();
    const QSet<QString> present(backKeys.cbegin(), backKeys.cend());

    // What this key wrote reads back the same. Numbers come back as their
    // text, and lists as lists.
    for (auto it = m_written.cbegin(); it != m_written.cend(); ++it) {
        const QVariant& want = it.value();
        const QVariant got = back.value(it.key());
        const bool same = want.typeId() == QMetaType::QStringList || got.typeId() == QMetaType::QStringList
                              ? want.toStringList() == got.toStringList()
                              : got.isValid() && want.toString() == got.toString();
        if (!same)
            return false;
    }
    // What it deleted stays deleted, unless written again since.
    for (const QString& gone : m_deleted)
        for (const QString& key : backKeys)
            if ((key == gone || key.startsWith(gone + QLatin1Char('/'))) && !m_written.contains(key))
                return false;
    // Every other name is still there: a file cut short loses the names at
    // its end. Their values are not compared: a damaged line (an empty name,
    // an @Variant that does not read back the same) is carried over as the
    // INI format gives it back, and must not block the save.
    const QString group = m_settings->group();
    while (!m_settings->group().isEmpty())
        m_settings->endGroup();
    const QStringList keys = m_settings->allKeys();
    if (!group.isEmpty())
        m_settings->beginGroup(group);
    for (const QString& key : keys)
        if (!present.contains(key))
            return false;
    return true;
}

void TRegistryKey::Flush()
{
    const QString failed = WriteFailedText();
    // The reason apart too, for a caller that names the file itself.
    const auto failure = [&failed](const QString& reason) {
        FileFault fault;
        fault.Reason = reason;
        return ERegistryError(failed, fault);
    };
    const QString folder = QFileInfo(m_path).absolutePath();
    const QString noFolder = QStringLiteral("its folder %1 cannot be made").arg(folder);
    m_settings->sync();
    // A FormatError only says the old file could not be parsed; the new one
    // was written all the same.
    if (m_settings->status() == QSettings::AccessError)
        throw failure(QFileInfo(folder).isDir() ? QStringLiteral("it cannot be written") : noFolder);
    if (m_work) {
        // QSettings (through QSaveFile) puts a file cut short by a full disk
        // in place and reports success: its work is done on a copy, checked,
        // and only then put in the file's place.
        const QString cutShort = QStringLiteral("it could not be written whole");
        QFile work(m_settings->fileName());
        if (!work.open(QIODevice::ReadOnly))
            throw failure(cutShort);
        const QByteArray written = work.readAll();
        if (work.error() != QFileDevice::NoError || !WorkWrittenWhole(written))
            throw failure(cutShort);
        if (!QDir().mkpath(folder))
            throw failure(noFolder);
        try {
            Files::SaveFileAtomically(m_path, written);
        } catch (const Exception& e) {
            throw ERegistryError(failed + QLatin1Char(' ') + e.Message, e.Fault);
        }
    }
    m_dirty = false;
    m_written.clear();
    m_deleted.clear();
}

// --- TJvAppRegistryStorage --------------------------------------------------

TJvAppRegistryStorage::TJvAppRegistryStorage(QObject* owner, const QString& name) : QObject(owner)
{
    setObjectName(name);
}

namespace
{
// The organisation and the application name a folder and a file in the
// configuration folder.
bool IsPlainName(const QString& name)
{
    const QString trimmed = name.trimmed();
    return !trimmed.isEmpty() && trimmed != QLatin1String(".") && trimmed != QLatin1String("..")
           && !name.contains(QLatin1Char('/'));
}
} // namespace

std::optional<TJvAppRegistryStorage::Location> TJvAppRegistryStorage::Locate(const QString& root, const QString& path)
{
    QStringList segments = (root + QLatin1Char('\\') + path).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (!segments.isEmpty() && segments.first().compare(QLatin1String("Software"), Qt::CaseInsensitive) == 0)
        segments.removeFirst();
    if (segments.size() < 2 || !IsPlainName(segments[0]) || !IsPlainName(segments[1]))
        return std::nullopt;
    Location location;
    location.organisation = segments.takeFirst();
    location.application = segments.takeFirst();
    location.group = segments.join(QLatin1Char('/'));
    return location;
}

TJvAppRegistryStorage::Location TJvAppRegistryStorage::Locate(const QString& path) const
{
    const std::optional<Location> location = Locate(m_root, path);
    if (!location)
        throw ERegistryError(QStringLiteral("Invalid settings key \"%1\\%2\".").arg(m_root, path));
    return *location;
}

void TJvAppRegistryStorage::SetRoot(const QString& root)
{
    // The root holds the organisation and may hold the application; the
    // storage path below it adds what it lacks. Checked with a stand-in for
    // that path, so a root that holds both is checked whole.
    if (Locate(root, QStringLiteral("Application")))
        m_root = root;
}

bool TJvAppRegistryStorage::KeepsToTheConfigFolder(const QString& path) const
{
    return Locate(m_root, path).has_value();
}

QString TJvAppRegistryStorage::FileName(const QString& path) const
{
    const Location location = Locate(path);
#ifdef Q_OS_WIN
    return QStringLiteral("HKEY_CURRENT_USER\\Software\\%1\\%2").arg(location.organisation, location.application);
#else
    // The path QSettings gives organisation and application in the user scope.
    // Worked out on every call, so the current XDG_CONFIG_HOME counts.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(location.organisation + QLatin1Char('/') + location.application + QStringLiteral(".conf"));
#endif
}

std::unique_ptr<TRegistryKey> TJvAppRegistryStorage::OpenKey(const QString& path) const
{
    const Location location = Locate(path);
    const QString fileName = FileName(path);
#ifdef Q_OS_WIN
    auto settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                location.organisation, location.application);
#else
    // On Linux the native format is this INI file; opened by name so that no
    // system-wide or organisation-wide file is read through as a fallback.
    const QFileInfo info(fileName);
    if (info.exists() && (!info.isFile() || !info.isReadable()))
        throw ERegistryError(QStringLiteral("Could not read the settings file \"%1\".").arg(fileName));
    // QSettings works on a private copy; Flush puts it in place (see there).
    const QString readFailed = QStringLiteral("Could not read the settings file \"%1\".").arg(fileName);
    QByteArray bytes;
    if (info.exists()) {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            throw ERegistryError(readFailed);
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw ERegistryError(readFailed);
    }
    // The copy holds the whitelist: it goes into a folder only this user can
    // read, beside the file, named and held so that a later start removes it
    // when this process is killed (Files::RemoveStaleSaveFiles).
    std::unique_ptr<QTemporaryDir> work;
    int workLock = -1;
    QString workFile;
    QString target;
    std::optional<Exception> refusal;
    try {
        target = Files::SaveTarget(fileName);
    } catch (const Exception& e) {
        // Another user's link, or a chain too long to follow: the settings
        // are read as the system lets them be read, but never written.
        refusal = e;
    }
    if (!refusal && QDir().mkpath(info.absolutePath())) {
        work = std::make_unique<QTemporaryDir>(
            Files::TemporaryName(target, QStringLiteral("work"), QStringLiteral("XXXXXX")));
        workFile = work->filePath(info.fileName());
        if (work->isValid())
            workLock = Files::HoldTemporary(work->path());
        QFile copy(workFile);
        if (!work->isValid() || !copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size()
            || !copy.flush()) {
            work.reset();
            if (workLock >= 0)
                ::close(std::exchange(workLock, -1));
        }
    }
    // No copy (no room for one, or a file never written): the settings are
    // still read, from the file itself.
    auto settings = std::make_unique<QSettings>(work ? workFile : fileName, QSettings::NativeFormat);
#endif
    settings->setFallbacksEnabled(false);
    if (settings->status() == QSettings::AccessError) {
#ifndef Q_OS_WIN
        if (workLock >= 0)
            ::close(workLock);
#endif
        throw ERegistryError(QStringLiteral("Could not read the settings file \"%1\".").arg(fileName));
    }
    if (!location.group.isEmpty())
        settings->beginGroup(location.group);
#ifdef Q_OS_WIN
    return std::unique_ptr<TRegistryKey>(new TRegistryKey(std::move(settings), fileName));
#else
    return std::unique_ptr<TRegistryKey>(
        new TRegistryKey(std::move(settings), fileName, std::move(work), workLock, std::move(refusal)));
#endif
}
