#pragma once
// A small, lenient XML reader for the translation files. Those files come
// from Windows tools and hand editing, so it accepts what a strict parser
// rejects:
// - an optional prolog (declaration, comments, document type), then one root
//   element of any name; what follows the root is not read;
// - element names end at white space, "/", ">" or ":"; a prefix before ":"
//   is dropped; attribute names are letters, digits, "-" and "_";
// - end tags match their start tags ignoring letter case;
// - attribute values in single or double quotes;
// - "&amp;", "&lt;", "&gt;", "&apos;", "&quot;" in any letter case and
//   "&#N;" / "&#xH;" (one byte, 1 to 255, taken as Windows-1252) are
//   replaced; any other "&" stays as written;
// - a CDATA section is a child node of its own; comments are skipped.
// Nesting is bounded by MaxDepth; anything else that does not fit makes the
// whole document unreadable. Reading takes time linear in the input.

#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace Xml {

// Deeper documents are refused (the translation files need a handful).
inline constexpr int MaxDepth = 256;
// Larger files are refused unread. A translation file holds a few hundred
// texts (ours are under 10 KB); at this size the document already takes tens
// of megabytes, and without a bound a file of elements takes gigabytes and
// minutes before the window shows.
inline constexpr qint64 MaxFileSize = 1024 * 1024;

struct Attribute {
    QString Name;
    QString Value;
};

class Node {
public:
    enum Kind { Element, Text, CData };

    Kind Type = Element;
    QString Name;                 // elements only, without prefix
    QList<Attribute> Attributes;  // elements only, in document order
    QString Value;                // text and CDATA: their text; elements: their text children joined
    std::vector<std::unique_ptr<Node>> Children;  // in document order

    bool IsElement() const { return Type == Element; }
    bool IsCData() const { return Type == CData; }
    // The first attribute of that name, letter case ignored; nullptr when none.
    const Attribute* FindAttribute(const QString& name) const;
    // The first child that is not white-space text; nullptr when none.
    const Node* FirstContent() const;
};

// Reads one document from text. nullptr when it is not one.
std::unique_ptr<Node> Parse(const QString& text);

// Reads a file: UTF-8 when its bytes are valid UTF-8, else Windows-1252.
// nullptr when it cannot be opened, read or parsed. A file larger than
// MaxFileSize is not read at all; `refused` (when given) then says so.
std::unique_ptr<Node> ReadFile(const QString& path, QString* refused = nullptr);

// The first element at or below `start` (start itself first, then its
// descendants depth-first in document order) named `name`, letter case
// ignored; nullptr when none or when `start` is nullptr.
const Node* FindItemNamed(const Node* start, const QString& name);

// Replaces the references in a value as the reader does (exposed for tests).
QString DecodeReferences(QStringView raw);

} // namespace Xml
