#pragma once
// Colours as the rest of the program stores them: 24-bit values with red in
// the low byte (0x00BBGGRR).

#include <QString>
#include <cstdint>
#include <optional>

using TColor = std::uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clGreen = 0x008000;
constexpr TColor clBlue = 0xFF0000;

// The class library's colour names ("clBlue", letter case ignored) and
// numbers ("$FF0000", "16711680") as a colour; nullopt for anything else.
inline std::optional<TColor> StringToColor(const QString& text)
{
    static const struct {
        const char* Name;
        TColor Value;
    } names[] = {
        {"clBlack", 0x000000},   {"clMaroon", 0x000080}, {"clGreen", 0x008000},      {"clOlive", 0x008080},
        {"clNavy", 0x800000},    {"clPurple", 0x800080}, {"clTeal", 0x808000},       {"clGray", 0x808080},
        {"clSilver", 0xC0C0C0},  {"clRed", 0x0000FF},    {"clLime", 0x00FF00},       {"clYellow", 0x00FFFF},
        {"clBlue", 0xFF0000},    {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00},      {"clWhite", 0xFFFFFF},
        {"clLtGray", 0xC0C0C0},  {"clDkGray", 0x808080}, {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6},
        {"clCream", 0xF0FBFF},   {"clMedGray", 0xA4A0A0},
    };
    const QString t = text.trimmed();
    for (const auto& n : names) {
        if (t.compare(QLatin1String(n.Name), Qt::CaseInsensitive) == 0)
            return n.Value;
    }
    bool ok = false;
    const qlonglong value = t.startsWith(QLatin1Char('$')) ? t.mid(1).toLongLong(&ok, 16) : t.toLongLong(&ok, 10);
    if (ok && value >= 0 && value <= 0xFFFFFF)
        return TColor(value);
    return std::nullopt;
}
