/*
 * Maintains the user's autostart desktop entry. Register and unregister both validate the name and
 * locate the entry through AutoExecEntryFile. Registering escapes the name and Exec line twice:
 * QuoteExecArgument quotes each argument for the Exec field, then EscapeValue escapes the whole
 * value for the desktop-entry string format. The file is written through
 * Files::SaveFileAtomically, and every failure comes back as an ERegistryError that names the
 * file, so UpdateStartupEntry's callers need to handle only that one type.
 */
#include "Autostart.h"

#include "AtomicSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace
{
const QString kEntryName = QStringLiteral("Tarnwick");

// Escapes of a desktop entry's string values; they apply before the Exec
// quoting is undone, so a backslash inside a quoted argument is written as four.
QString EscapeValue(const QString& value)
{
    QString escaped;
    escaped.reserve(value.size());
    for (QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            escaped += QLatin1String("\\\\");
            break;
        case '\n':
            escaped += QLatin1String("\\n");
            break;
        case '\t':
            escaped += QLatin1String("\\t");
            break;
        case '\r':
            escaped += QLatin1String("\\r");
            break;
        default:
            escaped += c;
        }
    }
    // Only the first character is checked: " a b" becomes "\sa b", while inner blanks stay as they
    // are.
    if (escaped.startsWith(QLatin1Char(' ')))
        escaped.replace(0, 1, QLatin1String("\\s"));
    return escaped;
}

void CheckName(const QString& name)
{
    // Rejects names that would leave the autostart folder or point at the folder itself, such as
    // "a/b", "." or "..".
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
        throw ERegistryError(QStringLiteral("Invalid start-up entry name \"%1\".").arg(name));
}
} // namespace

QString AutoExecEntryFile(TAutoExecKind, const QString& name)
{
    // The name goes into the path unchanged, so "Tarnwick" gives "<config
    // folder>/autostart/Tarnwick.desktop"; the kind plays no part in the result.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("autostart/") + name + QStringLiteral(".desktop"));
}

QString QuoteExecArgument(const QString& argument)
{
    QString quoted = QStringLiteral("\"");
    for (QChar c : argument) {
        switch (c.unicode()) {
        case '"':
        case '`':
        case '$':
        case '\\':
            // A path such as /opt/a"b becomes "/opt/a\"b" inside the surrounding quotes.
            quoted += QLatin1Char('\\');
            quoted += c;
            break;
        case '%':
            // In Exec lines '%' starts a field code, so a literal "50%" is written as "50%%".
            quoted += QLatin1String("%%");
            break;
        default:
            quoted += c;
        }
    }
    quoted += QLatin1Char('"');
    return quoted;
}

QString StartupCommandLine(const QString& programPath)
{
    return QuoteExecArgument(programPath) + QStringLiteral(" -min");
}

void RegisterAutoExec(TAutoExecKind kind, const QString& name, const QString& commandLine)
{
    CheckName(name);
    const QString fileName = AutoExecEntryFile(kind, name);
    const QString folder = QFileInfo(fileName).absolutePath();
    if (!QDir().mkpath(folder))
        throw ERegistryError(
            QStringLiteral("Could not write the start-up entry \"%1\": the folder cannot be created.").arg(fileName));

    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=%1\n"
                                        "Exec=%2\n"
                                        "Terminal=false\n")
                             .arg(EscapeValue(name), EscapeValue(commandLine));
    // Not QSaveFile: Qt 6.4's commits a file cut short by a failed write and
    // reports success.
    try {
        Files::SaveFileAtomically(fileName, text.toUtf8());
    } catch (const Exception& e) {
        // Rewraps the save's exception so that callers see an ERegistryError that names the entry
        // file, followed by the underlying message.
        throw ERegistryError(QStringLiteral("Could not write the start-up entry \"%1\": %2").arg(fileName, e.Message));
    }
}

void UnregisterAutoExec(TAutoExecKind kind, const QString& name)
{
    CheckName(name);
    const QString fileName = AutoExecEntryFile(kind, name);
    QFile file(fileName);
    // QFileInfo::exists follows symbolic links, so a dangling link would count as missing; the
    // isSymLink test lets such an entry still be removed.
    if (!QFileInfo::exists(fileName) && !QFileInfo(fileName).isSymLink())
        throw ERegistryError(
            QStringLiteral("Could not remove the start-up entry \"%1\": the file does not exist.").arg(fileName));
    if (!file.remove())
        throw ERegistryError(
            QStringLiteral("Could not remove the start-up entry \"%1\": %2").arg(fileName, file.errorString()));
}

void UpdateStartupEntry(bool checked, const QString& programPath)
{
    // Unchecking when no entry exists throws, because UnregisterAutoExec treats a missing file as
    // an error.
    if (checked)
        RegisterAutoExec(ekUserRun, kEntryName, StartupCommandLine(programPath));
    else
        UnregisterAutoExec(ekUserRun, kEntryName);
}
