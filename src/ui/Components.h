#pragma once
// Named components with published properties. Every component is a QObject
// whose objectName is its name; its published properties are Q_PROPERTYs
// with their Delphi-style names (Caption, Checked, Value, ...). The translator
// and the settings storage reach them by name through the helpers below.

#include "Exception.h"

#include <QMetaProperty>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

// An event: set by the owner, fired only when set; the firing component passes
// itself as Sender.
using TNotifyEvent = std::function<void(QObject* Sender)>;

// A list operation with an index outside the list.
class EListError : public Exception {
public:
    using Exception::Exception;
};

// The component named `name` (letter case ignored) among the children of
// `owner`, searched depth-first at any depth; `owner` itself counts too.
// nullptr when there is none.
QObject* FindComponent(QObject* owner, const QString& name);

// The published property `name` of `object`, letter case ignored. Our
// Delphi-style names win over Qt's own lower-case ones ("Enabled" before
// "enabled"). An invalid QMetaProperty when there is none.
QMetaProperty FindPropertyByName(const QObject* object, const QString& name);

// Reads a property by name; an invalid QVariant when it does not exist.
QVariant GetPropertyByName(const QObject* object, const QString& name);

// Writes a property by name; false when it does not exist, cannot be written
// or the value does not convert. Exceptions of a property's setter (a fired
// click handler, for instance) reach the caller.
bool SetPropertyByName(QObject* object, const QString& name, const QVariant& value);

// Fills a message caption with a computer name: every "%s" becomes the name,
// "%%" becomes "%", any other "%" stays as typed. The name is inserted as it
// is (never scanned for conversions itself).
QString FillCaption(const QString& caption, const QString& name);

// Runs an event handler at the boundary where Qt calls into our code: an
// `Exception` that leaves it is shown in the standard error box
// (ShowException in Application.h) and the program goes on. Other
// exceptions pass.
void GuardEvent(const std::function<void()>& body);

// Fires `event` with `sender` when it is set, guarded as above. For events
// that come from the user (a click, a key, a timer).
void FireGuarded(const TNotifyEvent& event, QObject* sender);

// The properties that every visible control publishes. Put it right after
// Q_OBJECT in a QWidget subclass.
#define TW_CONTROL_PROPERTIES                                                       \
    Q_PROPERTY(bool Visible READ GetVisible WRITE SetVisible)                       \
    Q_PROPERTY(bool Enabled READ GetEnabled WRITE SetEnabled)                       \
    Q_PROPERTY(int Left READ GetLeft WRITE SetLeft)                                 \
    Q_PROPERTY(int Top READ GetTop WRITE SetTop)                                    \
    Q_PROPERTY(int Width READ GetWidth WRITE SetWidth)                              \
    Q_PROPERTY(int Height READ GetHeight WRITE SetHeight)                           \
    Q_PROPERTY(QString Hint READ GetHint WRITE SetHint)                             \
    Q_PROPERTY(int Tag READ GetTag WRITE SetTag)                                    \
public:                                                                             \
    /* Visible is the control's own flag, not whether its window is shown. */      \
    bool GetVisible() const { return !isHidden(); }                                 \
    void SetVisible(bool v) { setVisible(v); }                                      \
    bool GetEnabled() const { return isEnabled(); }                                 \
    void SetEnabled(bool v) { setEnabled(v); }                                      \
    int GetLeft() const { return x(); }                                             \
    void SetLeft(int v) { move(v, y()); }                                           \
    int GetTop() const { return y(); }                                              \
    void SetTop(int v) { move(x(), v); }                                            \
    int GetWidth() const { return width(); }                                        \
    void SetWidth(int v) { resize(v < 0 ? 0 : v, height()); }                       \
    int GetHeight() const { return height(); }                                      \
    void SetHeight(int v) { resize(width(), v < 0 ? 0 : v); }                       \
    QString GetHint() const { return toolTip(); }                                   \
    void SetHint(const QString& v) { setToolTip(v); }                               \
    int GetTag() const { return m_tag; }                                            \
    void SetTag(int v) { m_tag = v; }                                               \
    void SetBounds(int left, int top, int width, int height)                        \
    {                                                                               \
        setGeometry(left, top, width < 0 ? 0 : width, height < 0 ? 0 : height);     \
    }                                                                               \
                                                                                    \
private:                                                                            \
    int m_tag = 0;                                                                  \
                                                                                    \
public:
