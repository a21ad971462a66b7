#include "SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <limits>

namespace
{
QString ToSettingsName(QString name)
{
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return name;
}
} // namespace

// --- TRegistryKey -----------------------------------------------------------

TRegistryKey::TRegistryKey(std::unique_ptr<QSettings> settings, QString path)
    : m_settings(std::move(settings)), m_path(std::move(path))
{
}

TRegistryKey::~TRegistryKey() = default;

QString TRegistryKey::FileName() const
{
    return m_path;
}

QString TRegistryKey::Resolve(const QString& name) const
{
    const QString wanted = ToSettingsName(name);
    if (m_settings->contains(wanted))
        return wanted;
    const QStringList keys = m_settings->allKeys();
    for (const QString& key : keys) {
        if (key.compare(wanted, Qt::CaseInsensitive) == 0)
            return key;
    }
    return wanted;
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

void TRegistryKey::WriteInteger(const QString& name, int value)
{
    m_settings->setValue(Resolve(name), value);
}

void TRegistryKey::WriteString(const QString& name, const QString& value)
{
    m_settings->setValue(Resolve(name), value);
}

void TRegistryKey::DeleteValue(const QString& name)
{
    m_settings->remove(Resolve(name));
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

void TRegistryKey::Flush()
{
    m_settings->sync();
    // A FormatError only says the old file could not be parsed; the new one
    // was written all the same.
    if (m_settings->status() == QSettings::AccessError)
        throw ERegistryError(QStringLiteral("Could not write the settings file \"%1\".").arg(m_path));
}

// --- TJvAppRegistryStorage --------------------------------------------------

TJvAppRegistryStorage::TJvAppRegistryStorage(QObject* owner, const QString& name) : QObject(owner)
{
    setObjectName(name);
}

TJvAppRegistryStorage::Location TJvAppRegistryStorage::Locate(const QString& path) const
{
    QStringList segments = (m_root + QLatin1Char('\\') + path).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (!segments.isEmpty() && segments.first().compare(QLatin1String("Software"), Qt::CaseInsensitive) == 0)
        segments.removeFirst();
    if (segments.size() < 2)
        throw ERegistryError(QStringLiteral("Invalid settings key \"%1\\%2\".").arg(m_root, path));
    Location location;
    location.organisation = segments.takeFirst();
    location.application = segments.takeFirst();
    location.group = segments.join(QLatin1Char('/'));
    return location;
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
    auto settings = std::make_unique<QSettings>(fileName, QSettings::NativeFormat);
#endif
    settings->setFallbacksEnabled(false);
    if (settings->status() == QSettings::AccessError)
        throw ERegistryError(QStringLiteral("Could not read the settings file \"%1\".").arg(fileName));
    if (!location.group.isEmpty())
        settings->beginGroup(location.group);
    return std::unique_ptr<TRegistryKey>(new TRegistryKey(std::move(settings), fileName));
}
