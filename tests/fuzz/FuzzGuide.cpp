// Fuzz target: an XMLTV guide (plain or gzip), read bare by every reading engine and then imported whole.
//
// Input: two option bytes, then the bytes of the guide file.
//   byte 0: bits 0-1 the import's engine (0 IE, 1 EasyXML, 2 and 3 OXml), bit 2 lenient reading (StrictXML
//           off), bit 3 CalculateMissingStopTimes, bit 4 UsePCTimeZone off, bit 5 MaxDurationIs off,
//           bits 6-7 XMLTVSubtitleMoveIndex
//   byte 1: bits 0-1 the format file, bits 2-3 the language file, bits 4-6 TitleSelect, SubtitleSelect,
//           DescriptionSelect, bit 7 a time shift of 90 minutes
//
// The bare readings run the four engine set-ups (IE, EasyXML, OXml strict and lenient) without read-ahead, with and
// without a fault handler, and check the events' contract. The import runs TImportEPGThread::Execute against a media
// server held in memory, with pairings for a few short channel ids, chunks of two programmes and a clock in the year
// 2000, so that extraction, text composition, stop-time calculation and the upload documents all see the guide; it
// checks that every document is well-formed and that the documents hold every programme the import says it sent.

#include "FuzzSupport.h"

#include "../delivery-import/MemoryDMS.h"

#include "core/URunState.h"
#include "delivery/UThreads.h"
#include "delivery/uHTTPpost.h"
#include "pairing/UChannels.h"
#include "xmltv/USAX.h"
#include "xmltv/UStartTimes.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <exception>
#include <memory>

namespace {

QString GuideFile;

// Pairings for the channel ids the seeds use; short ids are easy for the fuzzer to come upon. One channel has
// two pairings, one of them with a time window and a shift.
const char* const Pairings = R"(<?xml version="1.0" encoding="UTF-8"?>
<settings><section name="Channels">
<entry name="a">562954319130058</entry>
<entry name="a" tsFrom="360" tsTo="1320" tsAdjust="-30">562954319130059</entry>
<entry name="b.tv">562954319130060</entry>
<entry name="c" tsFrom="1200" tsTo="240">562954319130061</entry>
</section></settings>
)";

// ---- Bare readings

// Raised by the error events, as the program's shared handler raises.
struct TReadingFailed
{
};

// skipFaults: with a fault handler bound, which leaves damaged children of the root out and reads on.
void ReadBare(TXMLTVEngine engine, bool strictXML, bool skipFaults)
{
    std::unique_ptr<TAbstractSaxXMLDocument> doc = CreateSaxXMLDocument(engine, strictXML);
    int depth = 0;
    int startDocuments = 0;
    int endDocuments = 0;
    // Text arrives whole: two text events never follow each other without another event between them.
    bool lastWasText = false;
    const QString engineName = doc->GetEngineName() + (strictXML ? QStringLiteral(" strict") : QStringLiteral(""));
    const auto fail = [](int64_t, int64_t, const QString&) { throw TReadingFailed(); };
    doc->SetOnFatalError(fail);
    doc->SetOnError(fail);
    doc->SetOnWarning(fail);
    doc->SetOnParseStartDocument([&](TAbstractSaxXMLDocument*) {
        ++startDocuments;
        lastWasText = false;
    });
    doc->SetOnParseEndDocument([&](TAbstractSaxXMLDocument*) { ++endDocuments; });
    doc->SetOnParseStartElement([&](TAbstractSaxXMLDocument*, const QString&, const TSaxAttributes& attributes) {
        ++depth;
        lastWasText = false;
        // Every attribute asked for, as a consumer may: names, values and whole lines, by index and by name.
        for (int i = 0; i < attributes.Count(); ++i) {
            (void)attributes.ValueView(attributes.Name(i));
            (void)attributes.ValueAt(i);
            (void)attributes[i];
        }
        QString value;
        attributes.CopyValue(u"channel", value);
        (void)attributes.ToStringList();
    });
    doc->SetOnParseEndElement([&](TAbstractSaxXMLDocument*, const QString& name) {
        if (--depth < 0)
            FuzzFail("an end-element event without its start event", engineName + QLatin1Char(' ') + name);
        lastWasText = false;
    });
    doc->SetOnParseText([&](TAbstractSaxXMLDocument*, const QString& text) {
        if (lastWasText)
            FuzzFail("the text between two tags arrived in pieces", engineName + QStringLiteral(": ") + text);
        lastWasText = true;
    });
    doc->SetOnParseComment([&](TAbstractSaxXMLDocument*, const QString&) { lastWasText = false; });
    doc->SetOnParseCData([&](TAbstractSaxXMLDocument*, const QString&) { lastWasText = false; });
    if (skipFaults) {
        doc->SetOnParseFault([&](TAbstractSaxXMLDocument*, const TGuideFault& fault) {
            if (fault.Line < 1)
                FuzzFail("a fault without its line", engineName + QStringLiteral(": ") + fault.Reason);
            lastWasText = false;
            // A fault that leaves an element out stands for the end events of the elements open below the root.
            if (fault.Kind == TGuideFaultKind::gfRepaired)
                return;
            if (depth < 1 || (fault.Open && depth < 2))
                FuzzFail("a fault outside the root, or of an element not open",
                         engineName + QStringLiteral(": depth %1").arg(depth));
            depth = 1;
        });
    }
    doc->SetOnParseProcessingInstruction(
        [&](TAbstractSaxXMLDocument*, const QString&, const QString&) { lastWasText = false; });
    doc->SetFileName(GuideFile);
    try {
        doc->parseXML();
    } catch (const TReadingFailed&) {
        return;
    } catch (const std::exception&) {
        // EDOMParseError and the engines' own failures: a reading that ends so is not checked further.
        return;
    }
    // A reading that ended normally.
    if (depth != 0)
        FuzzFail("a successful reading left elements open", engineName + QStringLiteral(": depth %1").arg(depth));
    if (startDocuments > 1 || endDocuments != 1)
        FuzzFail("start and end of the document not raised once",
                 engineName + QStringLiteral(": %1 starts, %2 ends").arg(startDocuments).arg(endDocuments));
}

// ---- The import

class TQuietObserver final : public TProgressObserver
{
public:
    void ShowLine(const QString&) override {}
    void ShowCount(uint64_t) override {}
};

// The document escapes codes 1 to 31 as character references, as DVBViewer reads them; XML 1.0 allows only
// tab, LF and CR among them, so the others are replaced before the document is checked.
QByteArray WithoutControlReferences(const QByteArray& document)
{
    static const QRegularExpression reference(QStringLiteral("&#([1-8]|1[124-9]|2[0-9]|3[01]);"));
    if (!document.contains("&#"))
        return document;
    return QString::fromUtf8(document).replace(reference, QStringLiteral("&#32;")).toUtf8();
}

void CheckDocument(const QByteArray& document)
{
    const QByteArray checked = WithoutControlReferences(document);
    xmlDoc* doc = xmlReadMemory(checked.constData(), static_cast<int>(checked.size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr)
        FuzzFail("an upload document is not well-formed", QString::fromUtf8(document));
    xmlFreeDoc(doc);
}

void Import(uint8_t options0, uint8_t options1)
{
    static const char* const FormatFiles[] = {"Default.xml", "Compact.xml", "Detailed.xml", "Plain.xml"};
    static const char* const LanguageFiles[] = {"English.xml", "Deutsch.xml", "Francais.xml", "English.xml"};
    TJobSettings job;
    const int engine = options0 & 3;
    job.XMLTVEngine = engine == 3 ? TXMLTVEngine::xeOXml : static_cast<TXMLTVEngine>(engine);
    job.StrictXML = (options0 & 4) == 0;
    job.CalculateMissingStopTimes = (options0 & 8) != 0;
    job.UsePCTimeZone = (options0 & 16) == 0;
    job.MaxDurationIs = (options0 & 32) == 0;
    job.XMLTVSubtitleMoveIndex = options0 >> 6;
    job.FormatFile = QLatin1String(FormatFiles[options1 & 3]);
    job.FormatLanguageFile = QLatin1String(LanguageFiles[(options1 >> 2) & 3]);
    job.TitleSelect = (options1 & 16) != 0;
    job.SubtitleSelect = (options1 & 32) != 0;
    job.DescriptionSelect = (options1 & 64) != 0;
    job.TimezoneMinutes = (options1 & 128) != 0 ? 90 : 0;

    TGlobalSettings settings;
    settings.EPGDestination = 1;
    settings.IP = QStringLiteral("127.0.0.1");
    settings.XMLShunkSize = 2;
    settings.WaitForDMSTimeOut = 1;

    ErrorType = 0;
    ClearChannelPairs();
    const auto server = std::make_shared<TMemoryServer>();
    TQuietObserver observer;
    uint64_t expected = 0;
    {
        TImportEPGThread thread(&observer, QThread::NormalPriority);
        thread.Settings = settings;
        thread.Jobs = TJobList{job};
        thread.CreateDMSConnection = [server](const TGlobalSettings&) { return std::make_unique<TMemoryDMS>(server); };
        thread.AddFileNameAndJobNo(GuideFile, 0);
        thread.Execute();
        expected = thread.stPairedCount - thread.stEndedLeftOut - thread.stOutsideTimeWindows -
                   thread.stDuplicatesLeftOut - thread.stOverlapsLeftOut;
    }
    const bool succeeded = ErrorType == 0;
    ErrorType = 0;
    ClearChannelPairs();

    uint64_t sent = 0;
    for (const QByteArray& document : server->Uploads) {
        CheckDocument(document);
        sent += static_cast<uint64_t>(document.count("<programme "));
    }
    if (succeeded && sent != expected)
        FuzzFail("the documents do not hold every programme sent",
                 QStringLiteral("%1 programmes in the documents, %2 counted").arg(sent).arg(expected));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const QString folder = FuzzDataFolder();
    GuideFile = folder + QStringLiteral("guide.xml");
    FuzzWriteFile(folder + QStringLiteral("Pairings.xml"), QByteArray(Pairings));
    // A zone with daylight-saving time, where the machine has its rules, so that local times meet the changes.
    SetLocalTimeZoneId(QTimeZone::isTimeZoneIdAvailable("Europe/Berlin") ? QByteArray("Europe/Berlin")
                                                                         : QByteArray("UTC"));
    qputenv("TAVO_NOW_UTC", "2000-01-01T00:00");
    Silent = false;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return -1;
    const uint8_t options0 = data[0];
    const uint8_t options1 = data[1];
    FuzzWriteFile(GuideFile, FuzzBytes(data + 2, size - 2));
    for (const bool skipFaults : {false, true}) {
        ReadBare(TXMLTVEngine::xeIE, true, skipFaults);
        ReadBare(TXMLTVEngine::xeEasyXML, true, skipFaults);
        ReadBare(TXMLTVEngine::xeOXml, true, skipFaults);
        ReadBare(TXMLTVEngine::xeOXml, false, skipFaults);
    }
    Import(options0, options1);
    return 0;
}
