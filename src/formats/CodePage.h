#pragma once
// Text of files that may come from the Windows system, where they were
// written in the ANSI code page (Windows-1252).

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <optional>

namespace CodePage {

// UTF-8 when the bytes are valid UTF-8 (a leading byte-order mark is
// dropped), else Windows-1252.
QString DecodeText(QByteArrayView data);
// The same for a piece of a text, such as one line: a byte-order mark at
// its start is a character (U+FEFF) like any other.
QString DecodeLine(QByteArrayView data);

// Windows-1252 conversion of one character / one byte.
std::optional<char> ToCp1252(QChar c);
QChar FromCp1252(unsigned char b);

} // namespace CodePage
