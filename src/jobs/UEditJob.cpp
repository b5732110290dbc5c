/*
 * Converts between a stored job and the job editor's control values, checks those values when OK
 * is pressed and decides which controls are enabled. EditorValuesFromJob decrypts an encrypted
 * grabber, so the editor always holds plain text, and CopyEditorToJob encrypts it again only when
 * it is still a URL. Numbers travel as text and are parsed here with fallbacks, so ValidateEditor
 * is what stops bad time zone text that CopyEditorToJob would otherwise store as 0.
 */
#include "jobs/UEditJob.h"

#include "core/UCryptVars.h"
#include "jobs/UJobList.h"

namespace {

// Integer text as the editor takes it: surrounding blanks allowed, nothing else.
std::optional<int32_t> ParseInteger(const QString& text)
{
    // toInt fails on empty text, trailing characters and values beyond int's range: " 15 " gives
    // 15, while "15m" and "" give nothing.
    bool ok = false;
    const int32_t value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int32_t>(value) : std::nullopt;
}

} // namespace

TEditJobValues NewJobEditorValues()
{
    return TEditJobValues{};
}

TEditJobValues EditorValuesFromJob(const TJobSettings& job)
{
    TEditJobValues v;
    v.XMLTVData = job.GrabbedFile;
    v.Grabber = job.EncryptURL ? DecryptString(job.Grabber) : job.Grabber;
    v.EncryptURL = job.EncryptURL;
    v.HideGrabber = job.HideGrabber;
    v.DontImport = job.DontImportFile;
    v.Parameters = job.GrabberParameters;
    v.WorkingDirectory = job.GrabberWorkingDir;
    v.XMLTVEngine = job.XMLTVEngine;
    v.StrictXML = job.StrictXML;
    v.FormatFile = job.FormatFile;
    v.FormatLanguageFile = job.FormatLanguageFile;
    v.ExtraGenreSearch = job.ExtraLanguageFile;
    v.UsePCTimezone = job.UsePCTimeZone;
    // Numbers become text for the edit boxes; CopyEditorToJob parses them back.
    v.TimezoneMinutes = QString::number(job.TimezoneMinutes);
    v.TitleSelect = job.TitleSelect;
    v.SubtitleSelect = job.SubtitleSelect;
    v.DescriptionSelect = job.DescriptionSelect;
    v.CalculateMissingStopTimes = job.CalculateMissingStopTimes;
    v.MaxDurationIs = job.MaxDurationIs;
    v.MaxDuration = QString::number(job.MaxDuration);
    v.XMLTVSubtitleMove = job.XMLTVSubtitleMoveIndex;
    return v;
}

void CopyEditorToJob(const TEditJobValues& v, TJobSettings& job)
{
    // Unparsable time zone text becomes 0 and unparsable maximum duration 180; ValidateEditor
    // checks only the time zone, so "abc" as duration is stored as 180 without a message.
    job.TimezoneMinutes = ParseInteger(v.TimezoneMinutes).value_or(0);
    job.MaxDuration = ParseInteger(v.MaxDuration).value_or(180);
    job.XMLTVEngine = v.XMLTVEngine;
    job.HideGrabber = v.HideGrabber;
    job.DontImportFile = v.DontImport;
    job.StrictXML = v.StrictXML;
    job.UsePCTimeZone = v.UsePCTimezone;
    job.TitleSelect = v.TitleSelect;
    job.SubtitleSelect = v.SubtitleSelect;
    job.DescriptionSelect = v.DescriptionSelect;
    job.CalculateMissingStopTimes = v.CalculateMissingStopTimes;
    job.MaxDurationIs = v.MaxDurationIs;
    job.XMLTVSubtitleMoveIndex = v.XMLTVSubtitleMove;
    job.FormatFile = v.FormatFile;
    job.FormatLanguageFile = v.FormatLanguageFile;
    job.ExtraLanguageFile = v.ExtraGenreSearch;
    job.GrabberParameters = v.Parameters;
    job.GrabberWorkingDir = StripQuotes(v.WorkingDirectory);
    job.GrabbedFile = StripQuotes(v.XMLTVData);
    const QString grabber = StripQuotes(v.Grabber);
    // Encryption stays only on a URL: with the box ticked for a program path, the path is stored
    // plainly and the flag is cleared.
    job.EncryptURL = v.EncryptURL && IsURL(grabber);
    job.Grabber = job.EncryptURL ? EncryptString(grabber) : grabber;
}

std::optional<TEditJobError> ValidateEditor(const TEditJobValues& v)
{
    // The URL test strips quotes as CopyEditorToJob does; it runs first, so a missing file name
    // gets the focus before a bad time zone.
    if (IsURL(StripQuotes(v.Grabber)) && v.XMLTVData.isEmpty()) {
        return TEditJobError{QStringLiteral("This is a URL download.\r\nYou MUST supply a download filename for the "
                                            "XMLTV TV Data file.\r\nie. MyGuide.xml"),
                             QStringLiteral("edtXMLTVData")};
    }
    if (!ParseInteger(v.TimezoneMinutes))
        return TEditJobError{QStringLiteral("Illegal integer value for \"Adjust Time Zone by (minutes)\""),
                             QStringLiteral("edtTimezoneMinutes")};
    return std::nullopt;
}

TEditJobEnabling EditorEnabling(const TEditJobValues& v)
{
    // For example, a URL grabber with a file name and import on gives program controls off,
    // encryption on and file options on; StrictXML also needs the xeOXml engine.
    const bool f = !v.XMLTVData.isEmpty();
    const bool g = !v.Grabber.isEmpty();
    const bool u = IsURL(v.Grabber);
    const bool fileOptions = f && !v.DontImport;
    TEditJobEnabling e;
    e.GrabberProgram = g && !u;
    e.EncryptURL = u;
    e.DontImport = f;
    e.FileOptions = fileOptions;
    e.StrictXML = fileOptions && v.XMLTVEngine == TXMLTVEngine::xeOXml;
    e.MaxDurationIs = fileOptions && v.CalculateMissingStopTimes;
    // The duration box needs stop-time calculation on and its own checkbox ticked.
    e.MaxDuration = e.MaxDurationIs && v.MaxDurationIs;
    // OK needs at least a file name or a grabber.
    e.OK = f || g;
    return e;
}
