#pragma once

#include "core/UJobSettings.h"

#include <QString>

#include <optional>

// The values of the job editor's controls, named after them; the window fills its controls from this
// record and hands it back when OK is pressed.
struct TEditJobValues
{
    QString XMLTVData;                                          // edtXMLTVData
    QString Grabber;                                            // edtGrabber (always the plain URL or path)
    bool EncryptURL = false;                                    // chbEncryptURL
    bool HideGrabber = false;                                   // chbHideGrabber
    bool DontImport = false;                                    // chbDontImport
    QString Parameters;                                         // edtParameters
    QString WorkingDirectory;                                   // edtWorkingDirectory
    TXMLTVEngine XMLTVEngine = TXMLTVEngine::xeOXml;            // rgXMLTVEngine
    bool StrictXML = true;                                      // cbStrictXML
    QString FormatFile = QStringLiteral("Default.xml");         // edtFormatFile
    QString FormatLanguageFile = QStringLiteral("English.xml"); // edtFormatLanguageFile
    QString ExtraGenreSearch = QStringLiteral("English.xml");   // edtExtraGenreSearch
    bool UsePCTimezone = true;                                  // cbUsePCTimezone
    QString TimezoneMinutes = QStringLiteral("0");              // edtTimezoneMinutes
    bool TitleSelect = true;                                    // cbTitleSelect
    bool SubtitleSelect = true;                                 // cbSubtitleSelect
    bool DescriptionSelect = false;                             // cbDescriptionSelect
    bool CalculateMissingStopTimes = false;                     // cbCalculateMissingStopTimes
    bool MaxDurationIs = true;                                  // cbMaxDurationIs
    QString MaxDuration = QStringLiteral("300");                // edtMaxDuration
    int XMLTVSubtitleMove = 0;                                  // coXMLTVSubtitleMove

    bool operator==(const TEditJobValues&) const = default;
};

// Which controls the enabling rules switch on.
struct TEditJobEnabling
{
    bool GrabberProgram = false; // edtParameters, edtWorkingDirectory, btnBrowseWorkingDirectory, chbHideGrabber
    bool EncryptURL = false;     // chbEncryptURL
    bool DontImport = false;     // chbDontImport
    bool FileOptions = false;    // engine, time zone, stop times, format files, "lang" boxes, sub-title combo
    bool StrictXML = false;      // cbStrictXML
    bool MaxDurationIs = false;  // cbMaxDurationIs
    bool MaxDuration = false;    // edtMaxDuration
    bool OK = false;             // btnOK

    bool operator==(const TEditJobEnabling&) const = default;
};

// A failed check on OK: the message to show and the control that receives the focus.
struct TEditJobError
{
    QString Message;
    QString FocusControl;
};

// The editor's values for a new job.
TEditJobValues NewJobEditorValues();
// The editor's values for an existing job; an encrypted URL is decrypted (raises on a damaged value).
TEditJobValues EditorValuesFromJob(const TJobSettings& job);
// Copies the editor's values into the job; a URL marked for encryption is stored in encrypted form.
void CopyEditorToJob(const TEditJobValues& values, TJobSettings& job);
// The checks made when the editor is closed with OK; nothing when the values may be taken over.
std::optional<TEditJobError> ValidateEditor(const TEditJobValues& values);
TEditJobEnabling EditorEnabling(const TEditJobValues& values);
