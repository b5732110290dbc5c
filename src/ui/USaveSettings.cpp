/*
 * Saves settings now; a std::exception is shown in an error box and gives false.
 */
#include "ui/USaveSettings.h"

#include "core/UGlobals.h"
#include "core/USettings.h"
#include "ui/UMessageBoxes.h"

bool SaveConfirmedSettings(QWidget* parent)
{
    try {
        SaveSettingsNow();
    } catch (const std::exception& e) {
        ErrorBox(parent, SettingsNotSavedText(ExceptionMessage(e)));
        return false;
    }
    return true;
}
