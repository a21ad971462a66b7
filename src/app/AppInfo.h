#pragma once
// Names the program is known by on this system.
#include <QString>

inline const QString kApplicationTitle = QStringLiteral("Tarnwick");
