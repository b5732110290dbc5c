/*
 * Loads Pairings.xml into the global pair list, writes it back and checks the pairs against the
 * destination's channel list. Loading parses the whole file with libxml2 into a tree, then walks
 * from the root to each section named "Channels" and its entry elements. Each entry holds an XMLTV
 * id in name, the EPG channel id as its text, and optional names and time attributes. Saving
 * builds the document from the pair list, takes the names from the current XMLTV and DVBViewer
 * channel lists, and writes it atomically after copying the old file to Pairings.bak.
 * ValidatePairings needs both channel lists filled, since it completes names from them before
 * checking each pair.
 */
#include "pairing/UPairingsFile.h"

#include "core/UFolders.h"
#include "core/UGlobals.h"
#include "core/ULog.h"
#include "core/UMessages.h"
#include "core/URunState.h"
#include "core/UTextFile.h"
#include "core/UXmlText.h"
#include "pairing/UChannels.h"

#include <QFile>
#include <QFileInfo>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <new>

namespace {

struct TXmlDocFree
{
    // Lets unique_ptr free the parsed tree on every exit from LoadPairings, including an exception
    // thrown by LoadEntry.
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

bool IsElement(const xmlNode* node, const char* name)
{
    // Callers use this to skip text and whitespace nodes that lie between elements.
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, BAD_CAST name) == 0;
}

bool HasAttribute(const xmlNode* node, const char* name)
{
    // Attribute yields an empty string both for an absent and for an empty attribute, so this
    // presence test is what tells the two apart.
    return xmlHasProp(node, BAD_CAST name) != nullptr;
}

QString Attribute(const xmlNode* node, const char* name)
{
    // xmlGetProp returns a copy that must be released with xmlFree; a null result for an absent
    // attribute becomes an empty QString.
    xmlChar* value = xmlGetProp(node, BAD_CAST name);
    const QString result = QString::fromUtf8(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return result;
}

QString NodeText(const xmlNode* node)
{
    // xmlNodeGetContent joins all text below the entry, so the value is trimmed before it is
    // parsed.
    xmlChar* content = xmlNodeGetContent(node);
    const QString result = QString::fromUtf8(reinterpret_cast<const char*>(content));
    xmlFree(content);
    return result;
}

std::unique_ptr<xmlDoc, TXmlDocFree> ParsePairingsFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    // No network, no DTD, no entity substitution: the file describes only itself.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    std::unique_ptr<xmlDoc, TXmlDocFree> doc(
        xmlReadMemory(bytes.constData(), static_cast<int>(bytes.size()), nullptr, nullptr, options));
    // A document without a root element also counts as a failure, so LoadPairings can use the root
    // without a check.
    if (!doc || !xmlDocGetRootElement(doc.get())) {
        const xmlError* error = xmlGetLastError();
        QString reason = error && error->message ? QString::fromUtf8(error->message).trimmed()
                                                 : QStringLiteral("not a well-formed XML document");
        if (error)
            reason += QStringLiteral(" (line %1)").arg(error->line);
        throw TavoException(QStringLiteral("Error loading \"%1\": %2").arg(fileName, reason));
    }
    return doc;
}

bool ToInt32(const QString& text, int32_t& value)
{
    bool ok = false;
    // Trimming lets " 42 " read as 42; an empty string or "12a" fails.
    value = text.trimmed().toInt(&ok);
    return ok;
}

// A window needs both ends; any value that is not a number drops window and shift together.
void ReadTimeAttributes(const xmlNode* entry, TChannelPair& pair)
{
    // These defaults mean no window (tsFrom -1) and no shift, which is also what a pair without
    // these attributes gets.
    pair.tsFrom = -1;
    pair.tsTo = -1;
    pair.tsAdjust = 0;
    bool ok = true;
    // tsFrom without tsTo fails; tsTo without tsFrom is ignored. For tsFrom="60" tsTo="120"
    // tsAdjust="x", ok ends false and all three are reset.
    if (HasAttribute(entry, "tsFrom")) {
        ok = ToInt32(Attribute(entry, "tsFrom"), pair.tsFrom) && HasAttribute(entry, "tsTo") &&
             ToInt32(Attribute(entry, "tsTo"), pair.tsTo);
    }
    if (ok && HasAttribute(entry, "tsAdjust"))
        ok = ToInt32(Attribute(entry, "tsAdjust"), pair.tsAdjust);
    if (!ok) {
        pair.tsFrom = -1;
        pair.tsTo = -1;
        pair.tsAdjust = 0;
    }
}

std::unique_ptr<TChannelPair> NewPair(const TWorkerSteps& steps)
{
    try {
        // Out of memory sets ErrorType 2 and logs before rethrowing as TavoException, which aborts
        // the whole load.
        return std::make_unique<TChannelPair>();
    } catch (const std::bad_alloc&) {
        ErrorType = 2;
        const QString text = QStringLiteral("ERROR: Out of memory");
        steps.LogLine(text);
        throw TavoException(text);
    }
}

void LoadEntry(const TWorkerSteps& steps, const xmlNode* entry, const QString& fileName)
{
    // A missing name raises EConvertError; a present but empty name is accepted.
    if (!HasAttribute(entry, "name"))
        throw EConvertError(QStringLiteral("Entry without \"name\" attribute in %1").arg(fileName));
    const QString xmltvID = Attribute(entry, "name");
    const QString text = NodeText(entry);
    std::unique_ptr<TChannelPair> pair = NewPair(steps);
    pair->ID = xmltvID;
    bool ok = false;
    // The text must be a 64-bit integer once trimmed. Anything else sets ErrorType 10 and aborts
    // the load, leaving the pairs already added in the list.
    pair->rEPGChannelID.ID = text.trimmed().toLongLong(&ok);
    if (!ok) {
        ErrorType = 10;
        steps.LogLine(QStringLiteral("Converting error: ") + text);
        steps.LogLine(QStringLiteral("You probably need to redo your Pairings, sorry."));
        throw TavoException(QStringLiteral("Converting error: ") + text);
    }
    steps.LogLine(text + QStringLiteral("   ") + xmltvID + QStringLiteral("  ") +
                  EPGChannelIDText(pair->rEPGChannelID));
    if (HasAttribute(entry, "DVBViewerName"))
        pair->DVBViewerName = Attribute(entry, "DVBViewerName");
    if (HasAttribute(entry, "XMLTVName"))
        pair->XMLTVName = Attribute(entry, "XMLTVName");
    ReadTimeAttributes(entry, *pair);
    // The list takes ownership, and pairs keep the order of the file.
    ChannelPairs().Add(std::move(pair));
}

QString EntryElement(const TChannelPair& pair)
{
    QString element = QStringLiteral("    <entry name=\"") + XmlEscapeAttribute(pair.ID) + QLatin1Char('"');
    // DVBViewerName is taken from the current channel list, not from the pair, so a pair whose
    // channel is not in the list is written without that attribute. XMLTVName likewise comes from
    // the XMLTV channel list.
    if (const TDVBVChannel* channel = FindDVBVChannel(pair.rEPGChannelID))
        element += QStringLiteral(" DVBViewerName=\"") + XmlEscapeAttribute(channel->GetFullName()) + QLatin1Char('"');
    const TXMLTVChannel* xmltvChannel = FindXMLTVChannel(pair.ID);
    if (xmltvChannel && !xmltvChannel->DisplayName.isEmpty())
        element += QStringLiteral(" XMLTVName=\"") + XmlEscapeAttribute(xmltvChannel->DisplayName) + QLatin1Char('"');
    // tsTo is written only together with tsFrom, matching ReadTimeAttributes, which drops a window
    // lacking either end.
    if (pair.tsFrom >= 0)
        element += QStringLiteral(" tsFrom=\"%1\" tsTo=\"%2\"").arg(pair.tsFrom).arg(pair.tsTo);
    if (pair.tsAdjust != 0)
        element += QStringLiteral(" tsAdjust=\"%1\"").arg(pair.tsAdjust);
    // StoredText is the text LoadEntry later reads back with toLongLong.
    return element + QLatin1Char('>') + pair.rEPGChannelID.StoredText() + QStringLiteral("</entry>\r\n");
}

} // namespace

QString PairingsFileName()
{
    return DataFolder() + QStringLiteral("Pairings.xml");
}

QString PairingsBackupFileName()
{
    return DataFolder() + QStringLiteral("Pairings.bak");
}

QByteArray PairingsDocument()
{
    // The UTF-8 declaration matches the toUtf8 conversion below; lines end in CRLF.
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<settings>\r\n"
                                  "  <section name=\"Channels\">\r\n");
    const TChannelPairList& pairs = ChannelPairs();
    for (int32_t i = 0; i < pairs.Count(); ++i)
        text += EntryElement(*pairs.At(i));
    text += QStringLiteral("  </section>\r\n</settings>\r\n");
    return text.toUtf8();
}

bool SavePairings(const QString& fileName)
{
    // The previous file is copied rather than renamed: with the atomic write a failure then leaves
    // Pairings.xml as it was, and Pairings.bak holds the same content.
    const QString backup = QFileInfo(fileName).path() + QStringLiteral("/Pairings.bak");
    // QFile::copy does not overwrite an existing file, so the old backup is removed first. With no
    // previous file, no backup is made.
    QFile::remove(backup);
    QFile::copy(fileName, backup);
    try {
        WriteFileAtomically(fileName, PairingsDocument());
        return true;
    } catch (const std::exception& e) {
        LogMessage(ExceptionMessage(e));
        NotifyUser(true, QStringLiteral("Could not write file Pairings.xml"),
                   QStringLiteral("Please if possible rename Pairings.bak to Pairings.xml"));
        return false;
    }
}

bool LoadPairings(const TWorkerSteps& steps, const QString& fileName)
{
    const QString fullName = QFileInfo(fileName).absoluteFilePath();
    steps.LogLine(QStringLiteral("Loading: ") + fullName);
    // A missing file is not an error: false is returned and nothing is thrown, whereas a malformed
    // file throws.
    if (!QFileInfo::exists(fileName)) {
        steps.LogLine(QStringLiteral("Pairings.xml not found."));
        return false;
    }
    const std::unique_ptr<xmlDoc, TXmlDocFree> doc = ParsePairingsFile(fileName);
    steps.LogLine(QStringLiteral("Success!"));
    steps.LogLine(QStringLiteral("Processing: ") + fullName);
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    for (const xmlNode* section = root->children; section; section = section->next) {
        // On a stop, true is returned and the pairs read so far stay in the list.
        if (steps.Stopped())
            return true;
        // Only sections named exactly "Channels" are read, all of them if there are several; other
        // elements are ignored.
        if (!IsElement(section, "section") || Attribute(section, "name") != QStringLiteral("Channels"))
            continue;
        for (const xmlNode* entry = section->children; entry; entry = entry->next) {
            if (!IsElement(entry, "entry"))
                continue;
            LoadEntry(steps, entry, fullName);
            if (steps.Stopped())
                return true;
        }
    }
    return true;
}

namespace {

// Fills empty names both ways: pairs get names from the channel lists, and XMLTV channels without
// a display name get the pair's XMLTVName. The latter covers channels that Analyse registers from
// Pairings.xml alone, which enter with an empty name. PairNamesCompleted records that a pair
// changed.
void CompletePairNames()
{
    const TChannelPairList& pairs = ChannelPairs();
    for (int32_t i = 0; i < pairs.Count(); ++i) {
        TChannelPair& pair = *pairs.At(i);
        if (pair.XMLTVName.isEmpty()) {
            const TXMLTVChannel* channel = FindXMLTVChannel(pair.ID);
            if (channel && !channel->DisplayName.isEmpty()) {
                pair.XMLTVName = channel->DisplayName;
                PairNamesCompleted = true;
            }
        }
        if (pair.DVBViewerName.isEmpty()) {
            if (const TDVBVChannel* channel = FindDVBVChannel(pair.rEPGChannelID)) {
                pair.DVBViewerName = channel->GetFullName();
                PairNamesCompleted = true;
            }
        }
    }
    const TXMLTVChannelList& channels = XMLTVChannels();
    for (int32_t i = 0; i < channels.Count(); ++i) {
        TXMLTVChannel& channel = *channels.At(i);
        if (!channel.DisplayName.isEmpty())
            continue;
        if (const TChannelPair* pair = FindPairOfXMLTVChannel(channel.ID))
            channel.DisplayName = pair->XMLTVName;
    }
}

} // namespace

void ValidatePairings(const TWorkerSteps& steps, bool removeInvalid)
{
    // Both results are reset on each run, so they describe only this validation.
    PairNamesCompleted = false;
    RemovedPairCount = 0;
    steps.LogLine(QString());
    steps.LogLine(QStringLiteral("**Validating DVBViewer ChannelPairing:"));
    steps.LogLine(QStringLiteral("DVBViewer Channel*[EPGID]<--->XMLTV channel*[XMLTVID]"));
    steps.LogLine(QString());
    const TDVBVChannelList& channels = DVBVChannels();
    // With an empty channel list, nothing is completed or removed, even when removeInvalid is set.
    if (channels.IsEmpty()) {
        steps.LogLine(QStringLiteral("No DVBViewer Channels present?!"));
        return;
    }
    CompletePairNames();
    TChannelPairList& pairs = ChannelPairs();
    // The loop runs backwards, so Delete(i) shifts only entries already visited.
    for (int32_t i = pairs.Count() - 1; i >= 0; --i) {
        const TChannelPair& pair = *pairs.At(i);
        bool found = false;
        for (int32_t c = 0; c < channels.Count() && !found; ++c) {
            // A stop returns mid-list; pairs already deleted stay deleted.
            if (steps.Stopped())
                return;
            // A pair matches a channel by equal EPG channel id, found by linear search, so the
            // cost is pairs times channels comparisons.
            found = channels.At(c)->rEPGChannelID == pair.rEPGChannelID;
        }
        const QString label = pair.DVBViewerName + QStringLiteral("*[") + pair.rEPGChannelID.StoredText() +
                              QStringLiteral("]<--->") + pair.XMLTVName + QStringLiteral("*[") + pair.ID +
                              QLatin1Char(']');
        if (!found && !removeInvalid) {
            steps.LogLine(label + QStringLiteral(" Not a valid DVBViewer TV/Radio channel, pairing kept"));
            continue;
        }
        if (!found) {
            steps.LogLine(label + QStringLiteral(" Not a valid DVBViewer TV/Radio channel, pairing removed"));
            // The label was built before deletion, and continue keeps the reference to the deleted
            // pair from being used afterwards.
            pairs.Delete(i);
            ++RemovedPairCount;
            continue;
        }
        steps.LogLine(label + QStringLiteral(" OK"));
        if (pair.tsFrom >= 0)
            steps.LogLine(QStringLiteral("  --Time interval (min): %1-%2").arg(pair.tsFrom).arg(pair.tsTo));
        if (pair.tsAdjust != 0)
            steps.LogLine(QStringLiteral("  --Time adjustment: %1").arg(pair.tsAdjust));
    }
}
