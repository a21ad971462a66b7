#pragma once
// Object kinds that a component may publish as a property and that the
// translator reaches by index: a collection of items with published
// properties of their own, and the nodes of a tree.

#include <QObject>
#include <QString>

// Items counted from 0, each an object with published properties.
class TCollection : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Count READ Count)
public:
    using QObject::QObject;
    virtual int Count() const = 0;
    // Item `index`, or nullptr outside the collection.
    virtual QObject* Item(int index) const = 0;
};

// The nodes of a tree, counted over the whole tree from the top (a node,
// then its children, then its next sibling).
class TTreeNodes : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Count READ Count)
public:
    using QObject::QObject;
    virtual int Count() const = 0;
    virtual QString NodeText(int index) const = 0;
    // Nothing outside the nodes.
    virtual void SetNodeText(int index, const QString& text) = 0;
};
