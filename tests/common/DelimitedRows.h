#pragma once
// Rows of the friendly list's file for tests: written briefly (R) and
// printed readably when a check fails.
#include "DelimitedText.h"

#include <QString>

#include <initializer_list>
#include <ostream>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace DelimitedText {
inline void PrintTo(const Row& row, std::ostream* os)
{
    *os << '[' << row.Caption.toStdString();
    for (const QString& sub : row.SubItems)
        *os << " | " << sub.toStdString();
    *os << ']';
}
} // namespace DelimitedText

using DelimitedText::Row;

inline Row R(const char* caption, std::initializer_list<const char*> subs = {})
{
    Row row{QString::fromUtf8(caption), {}};
    for (const char* s : subs)
        row.SubItems << QString::fromUtf8(s);
    return row;
}
