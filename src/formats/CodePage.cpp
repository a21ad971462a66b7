// Windows-1252 tables and the decoding of files from the Windows system.
#include "CodePage.h"

#include <QStringDecoder>

namespace CodePage {

namespace {

// 0x80..0x9F of Windows-1252; the five unassigned bytes map to the C1
// controls of the same value, as Windows converts them.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

std::optional<char> ToCp1252(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return char(u);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == u)
            return char(0x80 + i);
    return std::nullopt;
}

QChar FromCp1252(unsigned char b)
{
    if (b >= 0x80 && b < 0xA0)
        return QChar(kCp1252High[b - 0x80]);
    return QChar(char16_t(b));
}

namespace {

QString Decode(QByteArrayView data, QStringDecoder::Flags flags)
{
    QStringDecoder utf8(QStringDecoder::Utf8, flags);
    QString text = utf8.decode(data);
    if (utf8.hasError()) {
        text.clear();
        text.reserve(data.size());
        for (char b : data)
            text += FromCp1252(static_cast<unsigned char>(b));
    }
    return text;
}

} // namespace

QString DecodeText(QByteArrayView data)
{
    return Decode(data, QStringDecoder::Flag::Default);
}

QString DecodeLine(QByteArrayView data)
{
    return Decode(data, QStringDecoder::Flag::ConvertInitialBom);
}

} // namespace CodePage
