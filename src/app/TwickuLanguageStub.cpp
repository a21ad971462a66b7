// Placeholders until the translator is in: the language does not change.
#include "Twicku.h"

void TTarnwick::ApplyLanguage() {}

void TTarnwick::ComboLanguageChange(QObject*) {}
