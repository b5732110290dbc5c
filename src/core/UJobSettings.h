#pragma once

#include <QList>
#include <QString>

#include <cstdint>

// The XML reading engine a job selects, stored by its ordinal.
enum class TXMLTVEngine : uint8_t { xeIE = 0, xeEasyXML = 1, xeOXml = 2 };

// One XMLTV source: the file, the grabber or URL that produces it and how it is read and formatted.
struct TJobSettings
{
    int32_t TimezoneMinutes = 0;
    int32_t MaxDuration = 180;
    int32_t XMLTVSubtitleMoveIndex = 0;
    bool UsePCTimeZone = true;
    bool EncryptURL = false;
    bool HideGrabber = false;
    bool DontImportFile = false;
    bool StrictXML = true;
    bool CalculateMissingStopTimes = false;
    bool MaxDurationIs = true;
    bool TitleSelect = false;
    bool SubtitleSelect = false;
    bool DescriptionSelect = false;
    TXMLTVEngine XMLTVEngine = TXMLTVEngine::xeOXml;
    QString FormatFile = QStringLiteral("Default.xml");
    // Holds the encrypted text form while EncryptURL is set.
    QString Grabber;
    QString GrabbedFile;
    QString GrabberParameters;
    QString GrabberWorkingDir;
    QString FormatLanguageFile = QStringLiteral("English.xml");
    QString ExtraLanguageFile = QStringLiteral("English.xml");

    bool operator==(const TJobSettings&) const = default;
};

using TJobList = QList<TJobSettings>;

// The job list of the running program; row i of the main window's list is job i.
TJobList& XMLTVJobList();
