/*
 * Holds the process-wide run state and the shared error code, and turns codes and enum values into
 * the words shown in logs and messages. SetErrorTypeIfNone changes ErrorType only by an atomic
 * compare-and-exchange from 0, so a later failure on another thread cannot overwrite an earlier
 * cause. Version texts are packed one byte per part, most significant first, so packed versions
 * compare as plain numbers.
 */
#include "core/URunState.h"

#include <QStringList>

#include <array>

TRunMode RunMode = TRunMode::rmSetUp;
TEndAction EndAction = TEndAction::eaNone;
int32_t WakeUpMinutes = 0;
bool Silent = false;
std::atomic<int32_t> ErrorType{0};

bool SetErrorTypeIfNone(int32_t code)
{
    // compare_exchange_strong stores code only while ErrorType still holds 0; otherwise it copies
    // the current value into expected and returns false, so a second failure reported by another
    // thread leaves the first code in place.
    int32_t expected = 0;
    return ErrorType.compare_exchange_strong(expected, code);
}

namespace {

struct TErrorText
{
    int32_t Code;
    const char* Text;
};

// Codes 12 and 13 carry texts of their own so that a failed grab never reads as success.
constexpr std::array<TErrorText, 42> ErrorTexts{{
    {1, "Reading DVBViewer Channels"},
    {2, "Allocating nemory"},
    {3, "Cancelled by user"},
    {4, "Reading file Pairings.xml"},
    {5, "Unknown Importing EPG"},
    {6, "No Channels is paired"},
    {7, "DVBViewer closed during operation"},
    {8, "Could not connect to DVBViewer"},
    {9, "Unknown analysing files"},
    {10, "Reading a File"},
    {11, "Writing a File"},
    {12, "Failed to launch grabber"},
    {13, "Grabber run failed"},
    {14, "Creating XML file"},
    {15, "File not Found"},
    {16, "File is not a legal XML file\r\nContact your XMLTV provider to correct the error"},
    {17, "Creating FDVBViewer"},
    {18, "Posting to DVBViewer Media Server"},
    {19, "DVBViewer version is too Old"},
    {20, "Connected to wrong instance of DVBViewer"},
    {21, "Missing XMLTV download file name"},
    {22, "The download could not be started"},
    {23, "Cannot reach the server"},
    {24, "The download broke off"},
    {25, "DVBViewer Media Server http GET"},
    {26, "DVBViewer Media Server http POST"},
    {27, "Internet file download"},
    {28, "Unknown Checking URL"},
    {29, "Offline Or No InternetConnection"},
    {30, "401: Not authorised"},
    {31, "404: Internet file not found"},
    {32, "500: Internal server error"},
    {33, "A status code left unhandled"},
    {34, "COM call IDVBViewer2.EPGManager2.ImportEPG(xml) failed"},
    {35, "Tavo requires full access rights to DMS."},
    {36, "Failed to delete old EPG."},
    {37, "Failed to wait for DMS."},
    {38, "Error in xml from DMS GET."},
    {39, "Wrong DVBViewer Media Server version."},
    {40, "Missing \"id\" attribute in channel node."},
    {41, "A guide delivered no programme"},
    {300, "TEST"},
}};

constexpr std::array<const char*, 6> RunModeWords{"SetUp", "GrabThenImport", "Import", "Grab", "WakeUp", "AutoPair"};
constexpr std::array<const char*, 3> EndActionWords{"None", "Standby", "Hibernate"};

} // namespace

QString ErrorTypeText(int32_t code)
{
    // A linear search over the table; codes absent from it, such as 0 or 42, give an empty text.
    for (const auto& entry : ErrorTexts) {
        if (entry.Code == code)
            return QString::fromUtf8(entry.Text);
    }
    return {};
}

QString ErrorLine(int32_t code)
{
    return QStringLiteral("ERROR: ") + ErrorTypeText(code);
}

QString RunModeWord(TRunMode mode)
{
    // The word arrays are indexed by the enum's numeric value, so their order must match the
    // enums; std::array::at throws std::out_of_range for a value outside them.
    return QString::fromLatin1(RunModeWords.at(static_cast<size_t>(mode)));
}

QString EndActionWord(TEndAction action)
{
    return QString::fromLatin1(EndActionWords.at(static_cast<size_t>(action)));
}

uint32_t PackVersion(const QString& version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    uint32_t packed = 0;
    for (int i = 0; i < 4; ++i) {
        const uint32_t part = i < parts.size() ? parts.at(i).trimmed().toUInt() & 0xFFu : 0u;
        packed = (packed << 8) | part;
    }
    return packed;
}

uint32_t TavoVersionInt()
{
    return PackVersion(QString::fromLatin1(TavoVersionText));
}
