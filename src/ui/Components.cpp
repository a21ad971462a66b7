/*
 * Finds components and their published properties by name, ignoring letter case, and writes values
 * after converting them to the property's type. An enumeration accepts a key name or a number, but
 * only a value the enumeration defines. FillCaption puts a name into "%s" captions. GuardEvent and
 * FireGuarded run handlers so that an Exception ends in the error box.
 */
#include "Components.h"

#include "Application.h"

#include <QMetaEnum>

QObject* FindComponent(QObject* owner, const QString& name)
{
    if (!owner || name.isEmpty())
        return nullptr;
    // The owner is checked before its children, so it wins over a descendant with the same name;
    // otherwise the first match in child order, depth-first, is returned.
    if (owner->objectName().compare(name, Qt::CaseInsensitive) == 0)
        return owner;
    for (QObject* child : owner->children()) {
        if (QObject* found = FindComponent(child, name))
            return found;
    }
    return nullptr;
}

QMetaProperty FindPropertyByName(const QObject* object, const QString& name)
{
    if (!object || name.isEmpty())
        return {};
    const QMetaObject* meta = object->metaObject();
    // From the most derived class down, so that our Delphi-style names come
    // before Qt's own names that differ only in letter case.
    for (int i = meta->propertyCount() - 1; i >= 0; --i) {
        QMetaProperty prop = meta->property(i);
        if (QString::fromLatin1(prop.name()).compare(name, Qt::CaseInsensitive) == 0)
            return prop;
    }
    return {};
}

QVariant GetPropertyByName(const QObject* object, const QString& name)
{
    QMetaProperty prop = FindPropertyByName(object, name);
    if (!prop.isValid() || !prop.isReadable())
        return {};
    return prop.read(object);
}

static bool EnumValue(const QMetaEnum& meta, const QVariant& value, int& result)
{
    // A string is first compared with the key names, trimmed and ignoring case, so " alignleft "
    // matches the key "AlignLeft". Only when no key matches is it read as a decimal number.
    if (value.metaType().id() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        for (int i = 0; i < meta.keyCount(); ++i) {
            if (QString::fromLatin1(meta.key(i)).compare(text, Qt::CaseInsensitive) == 0) {
                result = meta.value(i);
                return true;
            }
        }
        bool ok = false;
        const int number = text.toInt(&ok);
        if (!ok)
            return false;
        result = number;
    } else {
        bool ok = false;
        result = value.toInt(&ok);
        if (!ok)
            return false;
    }
    // Never a value outside the enumeration.
    for (int i = 0; i < meta.keyCount(); ++i) {
        if (meta.value(i) == result)
            return true;
    }
    return false;
}

bool SetPropertyByName(QObject* object, const QString& name, const QVariant& value)
{
    QMetaProperty prop = FindPropertyByName(object, name);
    if (!prop.isValid() || !prop.isWritable())
        return false;
    // Flag properties skip EnumValue, which would reject a combination such as 3 that is no single
    // key's value; they take the general conversion below.
    if (prop.isEnumType() && !prop.isFlagType()) {
        int number = 0;
        if (!EnumValue(prop.enumerator(), value, number))
            return false;
        return prop.write(object, number);
    }
    QVariant converted = value;
    // Conversion happens only when the types differ; a failed conversion writes nothing and
    // returns false.
    if (converted.metaType() != prop.metaType() && !converted.convert(prop.metaType()))
        return false;
    return prop.write(object, converted);
}

QString FillCaption(const QString& caption, const QString& name)
{
    QString result;
    result.reserve(caption.size() + name.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        const QChar c = caption.at(i);
        // A "%" as the last character has nothing after it and is copied as it is: "%s at 50%"
        // with name "pc1" gives "pc1 at 50%".
        if (c == u'%' && i + 1 < caption.size()) {
            const QChar next = caption.at(i + 1);
            if (next == u's') {
                result += name;
                ++i;
                continue;
            }
            if (next == u'%') {
                result += u'%';
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

void GuardEvent(const std::function<void()>& body)
{
    try {
        body();
    } catch (const Exception& e) {
        ShowException(e);
    }
}

void FireGuarded(const TNotifyEvent& event, QObject* sender)
{
    if (!event)
        return;
    // Capturing by reference holds because GuardEvent runs the body before it returns.
    GuardEvent([&] { event(sender); });
}
