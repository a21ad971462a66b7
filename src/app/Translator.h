#pragma once
// TJvTranslator: applies a translation file to the open windows. The file
// names windows, their components and the components' published properties
// (see XmlDoc.h for the file's dialect):
//
//   <Tarnwick Caption="Tarnwick">
//     <CkbWinStart Caption="Start Tarnwick with the session" Width="400"/>
//     <ComboLanguage><Items><Item Index="1" Value="English"/></Items></ComboLanguage>
//     <ExpBarStrings><Items><![CDATA[Overview
//   Connected computers]]></Items></ExpBarStrings>
//   </Tarnwick>
//
// Every component's element is a child of its window's element; one nested
// in another component's element is passed over. Nothing in a file can make
// it fail: what does not fit is passed over, and so are texts longer than
// 65536 characters and files larger than Xml::MaxFileSize (which are named
// on standard error).

#include "XmlDoc.h"

#include <QFont>
#include <QList>
#include <QObject>
#include <QString>

class QMetaProperty;
class QWidget;

class TJvTranslator : public QObject {
    Q_OBJECT
public:
    explicit TJvTranslator(QObject* parent = nullptr, const QString& name = QString());
    ~TJvTranslator() override;

    // Reads the file and translates every open window that has an element
    // in it. A file that cannot be read or parsed changes nothing; nothing
    // is ever reported.
    void TranslateScreen(const QString& fileName);

    // The first element named `name` (letter case ignored), depth-first in
    // document order from `start`, or from the root of the file being
    // applied when `start` is nullptr.
    const Xml::Node* FindItemNamed(const Xml::Node* start, const QString& name) const;

    // Applies one element to one component: its attributes to the
    // component's properties, its child elements to the components it owns
    // and to its object properties.
    void TranslateComponent(QObject* component, const Xml::Node& element);

    // The windows of the application a translation reaches: top-level
    // windows and dialogs (not menus, tooltips or other pop-ups).
    static QList<QWidget*> OpenWindows();

    // The component named `name` (letter case ignored) among those `owner`
    // owns. Only a window owns components: its descendants at any depth,
    // not crossing into another window. nullptr for any other owner.
    static QObject* FindOwnedComponent(QObject* owner, const QString& name);

    // Sets one property from the text of an attribute, by the property's
    // kind. False when it was not set (unknown, read-only, of another kind,
    // or the text does not convert).
    static bool SetPropertyFromText(QObject* object, const QString& name, const QString& text);

private:
    // A child element naming an object property of `object`.
    void ApplyObjectProperty(QObject* object, const QMetaProperty& property, const Xml::Node& child);
    // Attributes and child elements of `element` on a plain object.
    void ApplyToObject(QObject* object, const Xml::Node& element);

    const Xml::Node* m_root = nullptr;  // the document being applied, while it is
};

// A font as an object with published properties, so that a translation can
// set a control's font like any other object: Name, Size (points), Height
// (negative: character height in pixels), Style (a set of fsBold, fsItalic,
// fsUnderline, fsStrikeOut).
class TFontProperties : public QObject {
    Q_OBJECT
public:
    enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
    Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
    Q_FLAG(TFontStyles)

private:
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(int Size READ Size WRITE SetSize)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(TFontStyles Style READ Style WRITE SetStyle)

public:
    explicit TFontProperties(const QFont& font) : m_font(font) {}

    QFont Font() const { return m_font; }

    QString Name() const { return m_font.family(); }
    void SetName(const QString& name) { m_font.setFamily(name); }
    int Size() const;
    void SetSize(int points);
    int Height() const;
    void SetHeight(int height);
    TFontStyles Style() const;
    void SetStyle(TFontStyles style);

private:
    QFont m_font;
};
