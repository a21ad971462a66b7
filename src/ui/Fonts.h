#pragma once
// Fonts of the windows. They name the faces they were designed with
// (Tahoma, Arial). Where the desktop lacks such a face, fontconfig answers a
// lone family with what it finds, on a desktop with only the Liberation
// fonts a monospace one; so each font names proportional faces after its
// own, and Qt takes the first that is installed.

#include <QFont>
#include <QStringList>

// Liberation Sans (metric-compatible with Arial) comes with the program's
// packages, DejaVu Sans with most desktops.
inline QStringList ProportionalFamilies(QStringList families)
{
    for (const QString& fallback : {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")}) {
        if (!families.contains(fallback, Qt::CaseInsensitive))
            families << fallback;
    }
    return families;
}

inline QFont WithProportionalFallbacks(QFont font)
{
    font.setFamilies(ProportionalFamilies(font.families()));
    return font;
}

// A font of `family` at a height in pixels, as the window descriptions give
// their fonts.
inline QFont PixelFont(const QString& family, int pixelHeight, bool bold = false, bool underline = false)
{
    QFont font;
    font.setFamilies(ProportionalFamilies({family}));
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}
