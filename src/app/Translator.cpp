#include "Translator.h"

#include "Application.h"
#include "Collections.h"
#include "Components.h"
#include "ListView.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHash>
#include <QKeySequence>
#include <QMetaEnum>
#include <QMetaObject>
#include <QMetaProperty>
#include <QPointer>
#include <QRegion>
#include <QRegularExpression>
#include <QScreen>
#include <QStringList>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

// Longer texts are not taken from a file: no caption or list needs them, and
// laying out megabytes of text would stall the window at every repaint.
constexpr qsizetype kMaxText = 65536;

bool Fits(const QString& text)
{
    return text.size() <= kMaxText;
}

bool IsOtherWindow(const QObject* object)
{
    const auto* widget = qobject_cast<const QWidget*>(object);
    if (!widget || !widget->isWindow())
        return false;
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

// The window's frame: title bar and borders around its client area. Until
// the window manager has framed the window it is not known; the style's
// title bar and border stand in for it, where the frame will go (a window
// not yet on screen is placed by its frame's top left corner).
bool Framed(const QWidget* window)
{
    return window->geometry().top() > window->frameGeometry().top();
}

QRect FrameOf(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    if (Framed(window))
        return frame;
    const int title = std::max(window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window), 1);
    const int border = std::max(window->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window), 0);
    return QRect(frame.topLeft(), window->size() + QSize(2 * border, title + border));
}

// Moves the window so that its frame lies wholly in `area`; a window larger
// than the area shows its top left corner.
void FitInto(QWidget* window, const QRect& frame, const QRect& area)
{
    const int x = std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width()));
    const int y = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height()));
    if (x != frame.left() || y != frame.top())
        window->move(x, y);  // a window's position is its frame's
}

// Once the window manager has framed a window that was brought back before
// it was on screen, its real frame is fitted onto the screen it lies on
// (the stand-in may have been smaller). Once only: later moves are the user's.
class FitWhenFramed : public QObject {
public:
    explicit FitWhenFramed(QWidget* window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = static_cast<QWidget*>(watched);
        const QEvent::Type type = event->type();
        if ((type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize) && window->isVisible() &&
            Framed(window)) {
            window->removeEventFilter(this);
            deleteLater();
            // After the event that told of the frame, not inside it.
            QMetaObject::invokeMethod(
                window,
                [window] {
                    const QRect frame = window->frameGeometry();
                    QScreen* screen = QGuiApplication::screenAt(frame.topLeft());
                    if (!screen)
                        screen = window->screen();
                    if (screen)
                        FitInto(window, frame, screen->availableGeometry());
                },
                Qt::QueuedConnection);
        }
        return false;
    }
};

// A window whose title bar lies off every screen can be neither seen nor
// moved: a file that placed or sized it so has it brought back whole, frame
// included, onto the screen its title bar touches most (the primary one if
// it touches none).
void KeepTitleBarOnScreen(QWidget* window)
{
    QScreen* best = QGuiApplication::primaryScreen();
    if (!best)
        return;
    const QRect frame = FrameOf(window);
    const int titleHeight = Framed(window) ? window->geometry().top() - frame.top()
                                           : window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    const QRect titleBar(frame.topLeft(), QSize(frame.width(), std::max(titleHeight, 1)));
    QRegion desktop;
    qint64 bestOverlap = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->availableGeometry();
        desktop += area;
        const QRect common = area.intersected(titleBar);
        const qint64 overlap = qint64(common.width()) * common.height();
        if (overlap > bestOverlap) {
            bestOverlap = overlap;
            best = screen;
        }
    }
    if ((QRegion(titleBar) - desktop).isEmpty())
        return;
    FitInto(window, frame, best->availableGeometry());
    if (!Framed(window))
        new FitWhenFramed(window);
}

// A string value: CR LF as written in the file is the platform's line
// break, and the first "\n" (backslash, n) is one too; later ones stay.
QString StringValue(const QString& text)
{
    QString value = text;
    value.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const qsizetype escape = value.indexOf(QLatin1String("\\n"));
    if (escape >= 0)
        value.replace(escape, 2, QLatin1String("\n"));
    return value;
}

// A decimal number; -1 for a text that is none.
int IntegerValue(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : -1;
}

// "[fsBold, fsItalic]", "fsBold fsItalic" or "[]"; one unknown member
// makes the whole value fail.
std::optional<int> SetValue(const QMetaEnum& meta, const QString& text)
{
    QString members = text.trimmed();
    if (members.startsWith(u'[') && members.endsWith(u']'))
        members = members.mid(1, members.size() - 2);
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    int value = 0;
    for (const QString& member : members.split(separators, Qt::SkipEmptyParts)) {
        bool found = false;
        for (int i = 0; i < meta.keyCount() && !found; ++i) {
            if (QString::fromLatin1(meta.key(i)).compare(member, Qt::CaseInsensitive) == 0) {
                value |= meta.value(i);
                found = true;
            }
        }
        if (!found)
            return std::nullopt;
    }
    return value;
}

bool HoldsObject(const QMetaProperty& property)
{
    const QMetaType type = property.metaType();
    return type.id() == QMetaType::QStringList || type.id() == QMetaType::QFont ||
           (type.flags() & QMetaType::PointerToQObject);
}

// Lines of a CDATA text, split at CR LF, LF or CR; a final break adds no line.
QStringList TextLines(const QString& text)
{
    QString normal = text;
    normal.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normal.replace(u'\r', u'\n');
    QStringList lines = normal.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

std::optional<int> IndexAttribute(const Xml::Node& node, const char* name)
{
    const Xml::Attribute* attribute = node.FindAttribute(QLatin1String(name));
    if (!attribute)
        return std::nullopt;
    bool ok = false;
    const int value = attribute->Value.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

void ApplyListItems(TListItems* items, const Xml::Node& element)
{
    for (const auto& child : element.Children) {
        if (!child->IsElement())
            continue;
        const std::optional<int> index = IndexAttribute(*child, "Index");
        const std::optional<int> column = IndexAttribute(*child, "Column");
        if (!index || !column || *index < 0 || *index >= items->Count() || *column < 0)
            continue;
        const Xml::Attribute* value = child->FindAttribute(QStringLiteral("Value"));
        const QString text = value ? value->Value : QString();
        if (!Fits(text))
            continue;
        TListItem* item = items->Item(*index);
        if (*column == 0) {
            item->SetCaption(text);
        } else if (*column - 1 < item->SubItemCount()) {
            QStringList subItems = item->SubItems();
            subItems[*column - 1] = text;
            item->SetSubItems(subItems);
        }
    }
}

QStringList ApplyStringList(QStringList lines, const Xml::Node& element)
{
    const Xml::Node* first = element.FirstContent();
    if (first && first->IsCData())
        return Fits(first->Value) ? TextLines(first->Value) : lines;
    for (const auto& child : element.Children) {
        if (!child->IsElement())
            continue;
        const std::optional<int> index = IndexAttribute(*child, "Index");
        if (!index || *index < 0 || *index >= lines.size())
            continue;
        const Xml::Attribute* value = child->FindAttribute(QStringLiteral("Value"));
        if (!value || Fits(value->Value))
            lines[*index] = value ? value->Value : QString();
    }
    return lines;
}

} // namespace

// ---------------------------------------------------------------- font

int TFontProperties::Size() const
{
    if (m_font.pointSize() > 0)
        return m_font.pointSize();
    // 96 pixels per inch, 72 points per inch.
    return qRound(m_font.pixelSize() * 72.0 / 96.0);
}

void TFontProperties::SetSize(int points)
{
    if (points > 0)
        m_font.setPointSize(points);
}

int TFontProperties::Height() const
{
    if (m_font.pixelSize() > 0)
        return -m_font.pixelSize();
    return -qRound(m_font.pointSizeF() * 96.0 / 72.0);
}

void TFontProperties::SetHeight(int height)
{
    // Negative: character height; positive: cell height, taken the same here.
    const int pixels = height < 0 ? -height : height;
    if (pixels > 0)
        m_font.setPixelSize(pixels);
}

TFontProperties::TFontStyles TFontProperties::Style() const
{
    TFontStyles style;
    style.setFlag(fsBold, m_font.bold());
    style.setFlag(fsItalic, m_font.italic());
    style.setFlag(fsUnderline, m_font.underline());
    style.setFlag(fsStrikeOut, m_font.strikeOut());
    return style;
}

void TFontProperties::SetStyle(TFontStyles style)
{
    m_font.setBold(style.testFlag(fsBold));
    m_font.setItalic(style.testFlag(fsItalic));
    m_font.setUnderline(style.testFlag(fsUnderline));
    m_font.setStrikeOut(style.testFlag(fsStrikeOut));
}

// ---------------------------------------------------------------- translator

TJvTranslator::TJvTranslator(QObject* parent, const QString& name)
    : QObject(parent)
{
    setObjectName(name);
}

TJvTranslator::~TJvTranslator() = default;

QList<QWidget*> TJvTranslator::OpenWindows()
{
    QList<QWidget*> windows;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (IsOtherWindow(widget))
            windows.append(widget);
    }
    return windows;
}

namespace {

QObject* FindBelowWindow(QObject* parent, const QString& name)
{
    for (QObject* child : parent->children()) {
        if (IsOtherWindow(child))
            continue;
        if (child->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return child;
        if (QObject* found = FindBelowWindow(child, name))
            return found;
    }
    return nullptr;
}

// A window's components by case-folded name, the first in the order
// FindBelowWindow meets them; for a window element's children, which would
// otherwise search the whole window once each.
void CollectBelowWindow(QObject* parent, QHash<QString, QPointer<QObject>>& byName)
{
    for (QObject* child : parent->children()) {
        if (IsOtherWindow(child))
            continue;
        const QString name = child->objectName().toCaseFolded();
        if (!name.isEmpty() && !byName.contains(name))
            byName.insert(name, child);
        CollectBelowWindow(child, byName);
    }
}

} // namespace

QObject* TJvTranslator::FindOwnedComponent(QObject* owner, const QString& name)
{
    // A window owns every component on it, however they are nested on
    // screen; a component owns none. So every component's element is a
    // child of its window's element, and one nested in another component's
    // element is passed over.
    if (!owner || name.isEmpty() || !IsOtherWindow(owner))
        return nullptr;
    return FindBelowWindow(owner, name);
}

const Xml::Node* TJvTranslator::FindItemNamed(const Xml::Node* start, const QString& name) const
{
    return Xml::FindItemNamed(start ? start : m_root, name);
}

void TJvTranslator::TranslateScreen(const QString& fileName)
{
    // The document lives for this call only; a translation started from
    // inside it (a window shown by a property it sets) has its own.
    const Xml::Node* outer = m_root;
    try {
        QString refused;
        const std::unique_ptr<Xml::Node> document = Xml::ReadFile(fileName, &refused);
        if (!refused.isEmpty()) {
            // No box: the language is applied at every details dialog too.
            std::fprintf(stderr, "%s: %s\n", qPrintable(ApplicationTitle()), qPrintable(refused));
            std::fflush(stderr);
        }
        m_root = document.get();
        if (document) {
            // A window may go while another is translated (a setter's handler).
            QList<QPointer<QWidget>> windows;
            for (QWidget* window : OpenWindows())
                windows.append(window);
            for (const QPointer<QWidget>& window : windows) {
                if (!window)
                    continue;
                const QString name = window->objectName().section(u'_', 0, 0);
                if (name.isEmpty())
                    continue;
                if (const Xml::Node* element = FindItemNamed(document.get(), name))
                    TranslateComponent(window, *element);
            }
        }
    } catch (...) {
        // Never reported: what was applied stays.
    }
    m_root = outer;
}

bool TJvTranslator::SetPropertyFromText(QObject* object, const QString& name, const QString& text)
{
    const QMetaProperty property = FindPropertyByName(object, name);
    if (!property.isValid() || !property.isWritable() || !Fits(text))
        return false;
    // The name is how everything finds the component; a file never changes it.
    if (qstrcmp(property.name(), "objectName") == 0)
        return false;
    if (property.isFlagType()) {
        const std::optional<int> value = SetValue(property.enumerator(), text);
        if (!value)
            return false;
        return property.write(object, *value);
    }
    if (property.isEnumType())  // by identifier or number, never outside the enumeration
        return SetPropertyByName(object, QString::fromLatin1(property.name()), text);
    switch (property.metaType().id()) {
    case QMetaType::Bool: {
        const QString trimmed = text.trimmed();
        if (trimmed.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || trimmed == QLatin1String("1"))
            return property.write(object, true);
        if (trimmed.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || trimmed == QLatin1String("0"))
            return property.write(object, false);
        return false;
    }
    case QMetaType::Int:
        if (qstrcmp(property.name(), "ShortCut") == 0) {
            // A shortcut as the menus show it ("Ctrl+C"); an unknown text is none.
            const QKeySequence sequence(text.trimmed(), QKeySequence::PortableText);
            const bool known = sequence.count() == 1 && sequence[0].key() != Qt::Key_unknown;
            return property.write(object, known ? sequence[0].toCombined() : 0);
        }
        return property.write(object, IntegerValue(text));
    case QMetaType::QString:
        return property.write(object, StringValue(text));
    default:
        return false;  // floating point, characters, objects, 64-bit: not set
    }
}

void TJvTranslator::TranslateComponent(QObject* component, const Xml::Node& element)
{
    if (!component)
        return;
    const QPointer<QObject> guard(component);
    const bool window = IsOtherWindow(component);
    const QRect placed = window ? static_cast<QWidget*>(component)->frameGeometry() : QRect();
    for (const Xml::Attribute& attribute : element.Attributes) {
        if (attribute.Name.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0)
            continue;
        try {
            SetPropertyFromText(component, attribute.Name, attribute.Value);
        } catch (...) {
            // Each attribute on its own.
        }
        if (!guard)
            return;
    }
    if (window && static_cast<QWidget*>(component)->frameGeometry() != placed)
        KeepTitleBarOnScreen(static_cast<QWidget*>(component));
    std::optional<QHash<QString, QPointer<QObject>>> owned;
    // The component's properties by case-folded name, looked up once for all children.
    std::optional<QHash<QString, int>> objectProperties;
    for (const auto& child : element.Children) {
        if (!child->IsElement())
            continue;
        if (!guard)
            return;
        try {
            QObject* ownedComponent = nullptr;
            if (window) {
                if (!owned) {
                    owned.emplace();
                    CollectBelowWindow(component, *owned);
                }
                ownedComponent = owned->value(child->Name.toCaseFolded());
            }
            if (ownedComponent) {
                TranslateComponent(ownedComponent, *child);
                continue;
            }
            if (!objectProperties) {
                objectProperties.emplace();
                const QMetaObject* meta = component->metaObject();
                // From the most derived class down, as FindPropertyByName.
                for (int i = meta->propertyCount() - 1; i >= 0; --i) {
                    const QMetaProperty property = meta->property(i);
                    const QString name = QString::fromLatin1(property.name()).toCaseFolded();
                    if (!objectProperties->contains(name))
                        objectProperties->insert(name, i);
                }
            }
            const int index = objectProperties->value(child->Name.toCaseFolded(), -1);
            const QMetaProperty property = index < 0 ? QMetaProperty() : component->metaObject()->property(index);
            if (property.isValid() && property.isReadable() && HoldsObject(property))
                ApplyObjectProperty(component, property, *child);
        } catch (...) {
            // A failing child ends its siblings; what was applied stays.
            break;
        }
    }
}

void TJvTranslator::ApplyObjectProperty(QObject* object, const QMetaProperty& property, const Xml::Node& child)
{
    const QMetaType type = property.metaType();
    if (type.id() == QMetaType::QStringList) {
        if (property.isWritable())
            property.write(object, ApplyStringList(property.read(object).toStringList(), child));
        return;
    }
    if (type.id() == QMetaType::QFont) {
        if (!property.isWritable())
            return;
        TFontProperties font(property.read(object).value<QFont>());
        ApplyToObject(&font, child);
        property.write(object, font.Font());
        return;
    }
    QObject* held = property.read(object).value<QObject*>();
    if (!held)
        return;
    if (auto* items = qobject_cast<TListItems*>(held)) {
        ApplyListItems(items, child);
        return;
    }
    if (auto* nodes = qobject_cast<TTreeNodes*>(held)) {
        for (const auto& entry : child.Children) {
            const std::optional<int> index = entry->IsElement() ? IndexAttribute(*entry, "Index") : std::nullopt;
            const Xml::Attribute* value = entry->IsElement() ? entry->FindAttribute(QStringLiteral("Value")) : nullptr;
            if (index && value && Fits(value->Value) && *index >= 0 && *index < nodes->Count())
                nodes->SetNodeText(*index, value->Value);
        }
        return;
    }
    if (auto* collection = qobject_cast<TCollection*>(held)) {
        for (const auto& entry : child.Children) {
            const std::optional<int> index = entry->IsElement() ? IndexAttribute(*entry, "Index") : std::nullopt;
            if (!index)
                continue;
            if (QObject* item = collection->Item(*index))
                ApplyToObject(item, *entry);
        }
        return;
    }
    ApplyToObject(held, child);
}

void TJvTranslator::ApplyToObject(QObject* object, const Xml::Node& element)
{
    for (const Xml::Attribute& attribute : element.Attributes) {
        try {
            SetPropertyFromText(object, attribute.Name, attribute.Value);
        } catch (...) {
        }
    }
    for (const auto& child : element.Children) {
        if (!child->IsElement())
            continue;
        const QMetaProperty property = FindPropertyByName(object, child->Name);
        if (!property.isValid())
            continue;
        if (property.isReadable() && HoldsObject(property))
            ApplyObjectProperty(object, property, *child);
        else
            SetPropertyFromText(object, child->Name, child->Value);
    }
}
