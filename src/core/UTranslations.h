#pragma once

#include "core/UStrStrings.h"

// The store of on-screen message translations, loaded at start-up from the file named by OSDMessageLanguage.
TStrStrings& TranslationStore();

// Loads <languageFolder><fileName> into the translation store. Raises the load's error.
void LoadTranslations(const QString& languageFolder, const QString& fileName);

// The translation of an information text (section "OSD"); empty when the file has no entry for it.
QString TranslateOSD(const QString& text);
// The translation of an error text (section "OSDError").
QString TranslateOSDError(const QString& text);
// "Tavo: " followed by the translation of "ERROR!".
QString OSDErrorTitle();
// The title of information messages, not translated.
QString OSDInfoTitle();
