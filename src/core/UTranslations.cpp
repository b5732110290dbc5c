/*
 * One process-wide store holds the loaded language file. OSD texts are looked up by their English
 * text in the sections "OSD" and "OSDError", and give an empty string when there is no entry.
 */
#include "core/UTranslations.h"

TStrStrings& TranslationStore()
{
    // Created on first use and shared by every caller.
    static TStrStrings store;
    return store;
}

void LoadTranslations(const QString& languageFolder, const QString& fileName)
{
    // Joined without a separator, so languageFolder is expected to end with one.
    TranslationStore().LoadFromXMLFile(languageFolder + fileName);
}

QString TranslateOSD(const QString& text)
{
    return TranslationStore().GetStrValue(QStringLiteral("OSD"), text);
}

QString TranslateOSDError(const QString& text)
{
    return TranslationStore().GetStrValue(QStringLiteral("OSDError"), text);
}

QString OSDErrorTitle()
{
    return QStringLiteral("Tavo: ") + TranslateOSDError(QStringLiteral("ERROR!"));
}

QString OSDInfoTitle()
{
    return QStringLiteral("Tavo");
}
