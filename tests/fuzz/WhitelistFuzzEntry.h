#pragma once
// One input of the friendly-list round-trip fuzzer: the bytes make a
// delimiter, a column count and rows; the rows are written as the close
// writes "whitelist.dat" and read back as the start-up reads it, and must
// come back the same, with no fewer columns (so all are written again). The libFuzzer target and the
// corpus replay test share this entry.
//
// Input: byte 0 picks the list's delimiter (none, ",", ";", "#", TAB, "|"),
// byte 1 the column count (1 to 4); the rest holds rows ended by 0x1E, each
// of fields ended by 0x1F (caption first), as UTF-8. A CR and a 0x1A cannot
// be kept in a field (either ends a line): they are left out of the rows, as
// no name the program stores holds them.

#include "DelimitedText.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

struct WhitelistFuzzResult {
    bool Same = true;
    QString Report;  // what differs, when not the same
};

inline WhitelistFuzzResult FuzzWhitelistRoundTrip(const uint8_t* data, size_t size)
{
    if (size < 2)
        return {};
    static const QChar delimiters[] = {QChar(), QChar(u','), QChar(u';'), QChar(u'#'), QChar(u'\t'), QChar(u'|')};
    const QChar delimiter = delimiters[data[0] % 6];
    const int columns = 1 + data[1] % 4;

    const auto field = [](const QByteArray& bytes) {
        QString text = QString::fromUtf8(bytes);
        text.remove(u'\r');
        text.remove(QChar(0x1A));
        return text;
    };
    QList<DelimitedText::Row> rows;
    const QByteArray rest(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    for (const QByteArray& line : rest.split('\x1e')) {
        const QList<QByteArray> fields = line.split('\x1f');
        DelimitedText::Row row{field(fields[0]), {}};
        for (qsizetype i = 1; i < fields.size() && i <= columns; ++i)
            row.SubItems << field(fields[i]);
        rows << row;
    }

    const QByteArray file = DelimitedText::Write(rows, delimiter, columns, true);
    QChar detected;
    int readColumns = columns;
    const QList<DelimitedText::Row> back = DelimitedText::Read(file, detected, readColumns);
    if (back == rows && readColumns >= columns)
        return {};

    WhitelistFuzzResult result{false, QStringLiteral("columns %1 -> %2; file: %3\n")
                                          .arg(columns)
                                          .arg(readColumns)
                                          .arg(QString::fromLatin1(file.toPercentEncoding(" ,;#|\"<>")))};
    for (qsizetype i = 0; i < qMax(rows.size(), back.size()); ++i) {
        const auto show = [](const QList<DelimitedText::Row>& list, qsizetype at) {
            if (at >= list.size())
                return QStringLiteral("(none)");
            return (QStringList{list[at].Caption} + list[at].SubItems).join(QStringLiteral(" | "));
        };
        if (i >= rows.size() || i >= back.size() || rows[i] != back[i])
            result.Report += QStringLiteral("row %1: [%2] came back as [%3]\n").arg(i).arg(show(rows, i), show(back, i));
    }
    return result;
}
