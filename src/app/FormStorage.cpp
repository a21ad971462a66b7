#include "FormStorage.h"

#include "Application.h"
#include "Components.h"

#include <QGuiApplication>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QScreen>

#include <algorithm>
#include <optional>

namespace
{
// Show states as the window system numbers them.
constexpr int kShowNormal = 1;
constexpr int kShowMinimized = 2;
constexpr int kShowMaximized = 3;
// Placement flag: a minimised window goes back to maximised.
constexpr int kRestoreToMaximized = 2;

// X11 knows no icon position, and a maximised window goes where the window
// manager puts it: these are the positions Windows reports when it has none.
const QString kNoMinMaxPos = QStringLiteral("-1,-1,-1,-1");

// A stored list longer than this is cut: a damaged "Count" must not fill
// memory with empty lines.
constexpr int kMaxStoredLines = 65536;

bool IsWholeNumber(const QMetaProperty& property)
{
    if (property.isEnumType())
        return true;
    switch (property.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

std::optional<int> ParseWord(const QStringList& words, int index)
{
    if (index >= words.size())
        return std::nullopt;
    bool ok = false;
    const int value = words[index].toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

QStringList SplitWords(const QString& text)
{
    static const QRegularExpression delimiters(QStringLiteral("[ ,]"));
    return text.split(delimiters, Qt::SkipEmptyParts);
}

// "Item" followed by a decimal number without leading zeros; -1 otherwise.
int ItemIndexOf(const QString& valueName)
{
    if (!valueName.startsWith(QLatin1String("Item"), Qt::CaseInsensitive))
        return -1;
    const QString digits = valueName.mid(4);
    if (digits.isEmpty() || (digits.size() > 1 && digits.startsWith(QLatin1Char('0'))))
        return -1;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
    }
    bool ok = false;
    const int index = digits.toInt(&ok);
    return ok ? index : -1;
}

QScreen* Screen()
{
    return QGuiApplication::primaryScreen();
}

QSize ScreenSize()
{
    QScreen* screen = Screen();
    return screen ? screen->size() : QSize(0, 0);
}

// The size of the desktop that all screens span; no screen: any size.
QSize DesktopSize()
{
    QScreen* screen = Screen();
    if (!screen)
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    return screen->virtualGeometry().size();
}

int ScreenPixelsPerInch()
{
    QScreen* screen = Screen();
    return screen ? qRound(screen->logicalDotsPerInch()) : 96;
}

// The form's rectangle in its normal state (not maximised), as Qt places a
// top-level window: the client area.
QRect NormalRect(const QWidget* form)
{
    QRect rect = (form->isMaximized() || form->isFullScreen()) ? form->normalGeometry() : form->geometry();
    if (!rect.isValid())
        rect = form->geometry();
    return rect;
}

QString FormatRect(int a, int b, int c, int d)
{
    return QStringLiteral("%1,%2,%3,%4").arg(a).arg(b).arg(c).arg(d);
}
} // namespace

TJvFormStorage::TJvFormStorage(QWidget* form, const QString& name) : QObject(form), m_form(form)
{
    setObjectName(name);
}

QString TJvFormStorage::WithScreenSize(const QString& name, QSize screen)
{
    return QStringLiteral("%1(%2x%3)").arg(name).arg(screen.width()).arg(screen.height());
}

QString TJvFormStorage::KeyPath() const
{
    return m_appStoragePath;
}

std::unique_ptr<TRegistryKey> TJvFormStorage::OpenKey() const
{
    if (!m_appStorage)
        throw ERegistryError(QStringLiteral("The settings storage has no store to write to."));
    return m_appStorage->OpenKey(KeyPath());
}

int TJvFormStorage::ShowCmdForSave() const
{
    // After a close the form is hidden because it closed, not because it went
    // into the tray: the state seen at the close counts.
    if (m_showCmdAtClose)
        return *m_showCmdAtClose;
    const bool minimized = IsApplicationMinimized ? IsApplicationMinimized()
                                                  : (m_form->isMinimized() || !m_form->isVisible());
    if (minimized)
        return kShowMinimized;
    if (m_form->isMaximized())
        return kShowMaximized;
    return kShowNormal;
}

// --- save -------------------------------------------------------------------

void TJvFormStorage::SaveFormPlacement()
{
    if (!m_form)
        return;
    std::unique_ptr<TRegistryKey> key = OpenKey();

    key->WriteInteger(QStringLiteral("FormVersion"), 0);

    const int showCmd = ShowCmdForSave();
    const int flags =
        (showCmd == kShowMinimized && m_form->windowState().testFlag(Qt::WindowMaximized)) ? kRestoreToMaximized : 0;
    key->WriteInteger(QStringLiteral("ShowCmd"), showCmd);
    key->WriteInteger(QStringLiteral("Flags"), flags);
    key->WriteInteger(QStringLiteral("PixelsPerInch"), ScreenPixelsPerInch());

    const QSize screen = ScreenSize();
    const QRect normal = NormalRect(m_form);
    const QString normPos =
        FormatRect(normal.left(), normal.top(), normal.left() + normal.width(), normal.top() + normal.height());
    key->WriteString(WithScreenSize(QStringLiteral("MinMaxPos"), screen), kNoMinMaxPos);
    key->WriteString(QStringLiteral("MinMaxPos"), kNoMinMaxPos);
    key->WriteString(WithScreenSize(QStringLiteral("NormPos"), screen), normPos);
    key->WriteString(QStringLiteral("NormPos"), normPos);

    for (const QString& entry : m_storedProps)
        SaveProperty(*key, entry);

    key->Flush();
    m_saved = true;
}

std::optional<TJvFormStorage::StoredProperty> TJvFormStorage::FindStoredProperty(const QString& entry) const
{
    // "Component.Property", stored under the value name "Component_Property".
    const int dot = entry.indexOf(QLatin1Char('.'));
    if (dot <= 0)
        return std::nullopt;
    const QString componentName = entry.left(dot);
    const QString propertyName = entry.mid(dot + 1);
    QObject* component = FindComponent(m_form, componentName);
    if (!component)
        return std::nullopt;
    const QMetaProperty property = FindPropertyByName(component, propertyName);
    if (!property.isValid())
        return std::nullopt;
    return StoredProperty{component, property, componentName + QLatin1Char('_') + propertyName};
}

void TJvFormStorage::SaveProperty(TRegistryKey& key, const QString& entry)
{
    const std::optional<StoredProperty> stored = FindStoredProperty(entry);
    if (!stored || !stored->Property.isReadable())
        return;
    QObject* component = stored->Component;
    const QMetaProperty& property = stored->Property;
    const QString& valueName = stored->ValueName;
    const QVariant value = property.read(component);

    if (property.typeId() == QMetaType::QStringList) {
        const QStringList lines = value.toStringList();
        const int count = static_cast<int>(std::min<qsizetype>(lines.size(), kMaxStoredLines));
        const QString subKey = valueName + QLatin1Char('\\');
        key.WriteInteger(subKey + QStringLiteral("Count"), count);
        for (int i = 0; i < count; ++i)
            key.WriteString(subKey + QStringLiteral("Item%1").arg(i), lines[i]);
        // No line of a longer list may survive, also none beyond the old "Count".
        for (const QString& name : key.ValueNames(valueName)) {
            if (ItemIndexOf(name) >= count)
                key.DeleteValue(subKey + name);
        }
    } else if (property.typeId() == QMetaType::Bool) {
        const QStringList& words = value.toBool() ? m_appStorage->BooleanStringTrueValues()
                                                  : m_appStorage->BooleanStringFalseValues();
        key.WriteString(valueName, words.isEmpty() ? (value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE"))
                                                   : words.first().trimmed());
    } else if (IsWholeNumber(property)) {
        key.WriteInteger(valueName, value.toInt());
    } else {
        key.WriteString(valueName, value.toString());
    }
}

// --- restore ----------------------------------------------------------------

void TJvFormStorage::RestoreFormPlacement()
{
    if (!m_form)
        return;
    m_saved = false;
    m_closeSaveTried = false;
    m_showCmdAtClose.reset();
    std::unique_ptr<TRegistryKey> key = OpenKey();

    // Nothing stored yet (the first run): the form keeps what it has.
    if (key->IsEmpty())
        return;
    if (key->ReadInteger(QStringLiteral("FormVersion")).value_or(0) < 0)
        return;

    RestorePlacement(*key);

    for (const QString& entry : m_storedProps) {
        try {
            RestoreProperty(*key, entry);
        } catch (const std::exception&) {
            // One setting that cannot be read or set leaves the others alone;
            // this also drops the failure of a click handler it fired.
        }
    }
}

void TJvFormStorage::RestorePlacement(TRegistryKey& key)
{
    QWidget* form = m_form;
    const QSize screen = ScreenSize();
    // "Flags" has nothing to set on X11: Qt keeps the maximised state of a
    // minimised window itself.
    const auto storedText = [&](const QString& name) {
        const QString sized = WithScreenSize(name, screen);
        const QString valueName = key.ValueExists(sized) ? sized : name;
        return key.ReadText(valueName).value_or(QString());
    };
    const QString minMaxPos = storedText(QStringLiteral("MinMaxPos"));
    const QString normPos = storedText(QStringLiteral("NormPos"));

    const QRect current = NormalRect(form);
    QRect normal = current;
    if (!normPos.isEmpty()) {
        const QStringList words = SplitWords(normPos);
        const int left = ParseWord(words, 0).value_or(current.left());
        const int top = ParseWord(words, 1).value_or(current.top());
        const std::optional<int> right = ParseWord(words, 2);
        const std::optional<int> bottom = ParseWord(words, 3);
        // The stored width and height carry over to the stored position.
        // Worked out wide: damaged words must not overflow.
        const qint64 width = right ? qint64(*right) - left : current.width();
        const qint64 height = bottom ? qint64(*bottom) - top : current.height();
        // A rectangle larger than all screens together is damage, not a
        // placement: such a window is never seen whole and its backing store
        // alone would take gigabytes.
        const QSize desktop = DesktopSize();
        if (width > 0 && height > 0 && width <= desktop.width() && height <= desktop.height())
            normal = QRect(left, top, int(width), int(height));
        else
            normal = QRect();
    }
    // The minimised and maximised positions have no use on X11 (see kNoMinMaxPos);
    // a stored text still counts as a stored placement.
    const std::optional<int> storedPpi = key.ReadInteger(QStringLiteral("PixelsPerInch"));
    const bool samePpi = !storedPpi || *storedPpi == ScreenPixelsPerInch();
    if ((!minMaxPos.isEmpty() || !normPos.isEmpty()) && samePpi && normal.width() > 0 && normal.height() > 0) {
        if (form->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
            form->setWindowState(form->windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
        form->setGeometry(normal);
    }

    int state = kShowNormal;
    switch (key.ReadInteger(QStringLiteral("ShowCmd")).value_or(0)) {
    case 2:
    case 6:
    case 7:
        state = kShowMinimized;
        break;
    case 3:
        state = kShowMaximized;
        break;
    default:
        break;
    }
    Qt::WindowStates windowState =
        form->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
    if (state == kShowMaximized)
        windowState |= Qt::WindowMaximized;
    form->setWindowState(windowState);
    // Minimised is not set as a state: the application minimises itself (into
    // the tray) once the event loop runs.
    if (state == kShowMinimized)
        PostMinimize();
}

void TJvFormStorage::RestoreProperty(TRegistryKey& key, const QString& entry)
{
    const std::optional<StoredProperty> stored = FindStoredProperty(entry);
    if (!stored || !stored->Property.isWritable())
        return;
    QObject* component = stored->Component;
    const QMetaProperty& property = stored->Property;
    const QString& valueName = stored->ValueName;

    if (property.typeId() == QMetaType::QStringList) {
        const QString subKey = valueName + QLatin1Char('\\');
        const std::optional<int> count = key.ReadInteger(subKey + QStringLiteral("Count"));
        if (!count)
            return;
        const int lines = std::clamp(*count, 0, kMaxStoredLines);
        QStringList items;
        items.reserve(lines);
        for (int i = 0; i < lines; ++i)
            items.append(key.ReadText(subKey + QStringLiteral("Item%1").arg(i)).value_or(QString()));
        property.write(component, items);
    } else if (property.typeId() == QMetaType::Bool) {
        const std::optional<QString> text = key.ReadText(valueName);
        if (!text)
            return;
        const QString word = text->trimmed().toUpper();
        const auto listed = [&word](const QStringList& words) {
            return std::any_of(words.begin(), words.end(),
                               [&word](const QString& w) { return w.trimmed().toUpper() == word; });
        };
        bool checked;
        if (listed(m_appStorage->BooleanStringTrueValues())) {
            checked = true;
        } else if (listed(m_appStorage->BooleanStringFalseValues())) {
            checked = false;
        } else {
            const std::optional<int> number = key.ReadInteger(valueName);
            if (!number)
                return;
            checked = *number != 0;
        }
        if (property.read(component).toBool() != checked)
            property.write(component, checked);
    } else if (IsWholeNumber(property)) {
        std::optional<int> number = key.ReadInteger(valueName);
        if (!number)
            return;
        // A spin edit holds its bounds also when its setter would not.
        const QMetaProperty minValue = FindPropertyByName(component, QStringLiteral("MinValue"));
        const QMetaProperty maxValue = FindPropertyByName(component, QStringLiteral("MaxValue"));
        if (minValue.isValid() && maxValue.isValid()) {
            const int low = minValue.read(component).toInt();
            const int high = maxValue.read(component).toInt();
            if (low <= high)
                number = std::clamp(*number, low, high);
        }
        property.write(component, *number);
    } else {
        const std::optional<QString> text = key.ReadText(valueName);
        if (!text)
            return;
        property.write(component, *text);
    }
}

void TJvFormStorage::PostMinimize()
{
    if (m_minimizePending)
        return;
    m_minimizePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_minimizePending = false;
            if (MinimizeApplication)
                MinimizeApplication();
            else if (m_form)
                m_form->showMinimized();
        },
        Qt::QueuedConnection);
}

// --- the storage's handlers ---------------------------------------------------

void TJvFormStorage::Report(const Exception& e)
{
    if (ShowError)
        ShowError(e);
    else
        ShowException(e);
}

void TJvFormStorage::FormShow()
{
    // Shown again after a close: a later end saves what changes from now on.
    m_showCmdAtClose.reset();
    m_closeSaveTried = false;
    // Only the first showing restores. Restoring again at each return from
    // the tray would throw away what the user changed meanwhile, and a stored
    // minimised state would send the window straight back into the tray.
    if (!m_shownOnce) {
        m_shownOnce = true;
        try {
            RestoreFormPlacement();
        } catch (const Exception& e) {
            Report(e);
        }
    }
    if (OnFormShow)
        OnFormShow();
}

bool TJvFormStorage::FormCloseQuery()
{
    bool canClose = true;
    if (OnFormCloseQuery)
        OnFormCloseQuery(canClose);
    if (!canClose)
        return false;
    if (m_form)
        m_showCmdAtClose = ShowCmdForSave();
    m_closeSaveTried = true;
    try {
        SaveFormPlacement();
    } catch (const Exception& e) {
        Report(e);
    }
    return true;
}

void TJvFormStorage::FormDestroy()
{
    if (!m_saved && !m_closeSaveTried) {
        try {
            SaveFormPlacement();
        } catch (const Exception& e) {
            Report(e);
        }
    }
    if (OnFormDestroy)
        OnFormDestroy();
}
