/*
 * Keeps named sections of "name=value" lines in first-written order, and looks up section and
 * entry names case-insensitively by linear search that takes the first match. LoadFromXML uses
 * libxml2 to walk the root's children as sections and their children as entries. Each value goes
 * through AddStrValue, so loaded values follow the same rules as values set in code: an empty
 * value is dropped and a repeated name replaces the earlier one. ToXML writes the same shape back
 * by hand, and SaveToXMLFile hands the bytes to WriteFileAtomically. The typed GetValue, SetValue
 * and integer-list forms all convert text through GetStrValue and AddStrValue.
 */
#include "core/UStrStrings.h"

#include "core/UGlobals.h"
#include "core/UTextFile.h"
#include "core/UXmlText.h"

#include <QFile>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>

namespace {

// Used for both section names and entry names, so "Globals" and "GLOBALS" are the same section.
bool SameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool StandsInQuotes(const QString& text)
{
    return text.size() >= 2 && text.front() == QLatin1Char('"') && text.back() == QLatin1Char('"');
}

// Values with a blank or control character at either end would lose it to XML readers, so they are
// framed by double quotes, which the reader strips again. A value that stands in quotes of its own is
// framed too: the reader strips one pair, so it would otherwise come back without them.
bool NeedsQuotes(const QString& value)
{
    // Every code point up to 32 counts: space, tab, CR, LF and the other control characters. For
    // example, " a" is written as "\" a\"", and "\"x\"" is written as "\"\"x\"\"", which the
    // reader turns back into "\"x\"".
    return !value.isEmpty() && (value.front().unicode() <= 32 || value.back().unicode() <= 32 || StandsInQuotes(value));
}

// Removes exactly one pair of quotes. A lone "\"" is shorter than two characters, so it is kept as
// it is.
QString StripEnclosingQuotes(const QString& text)
{
    if (StandsInQuotes(text))
        return text.mid(1, text.size() - 2);
    return text;
}

// Only whitespace text between elements is skipped. Any other node, such as a comment, goes on to
// NodeName and makes the load fail. A text node with no content counts as blank.
bool IsBlankText(const xmlNode* node)
{
    if (node->type != XML_TEXT_NODE)
        return false;
    for (const xmlChar* p = node->content; p && *p; ++p) {
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
            return false;
    }
    return true;
}

// A non-element node or an element without a name raises EConvertError, which aborts the whole
// load. The copy returned by xmlGetProp is owned by the caller and freed here once it has been
// converted.
QString NodeName(const xmlNode* node, const QString& sourceName)
{
    xmlChar* name = node->type == XML_ELEMENT_NODE ? xmlGetProp(node, BAD_CAST "name") : nullptr;
    if (!name)
        throw EConvertError(QStringLiteral("Node without a \"name\" attribute in %1").arg(sourceName));
    QString result = QString::fromUtf8(reinterpret_cast<const char*>(name));
    xmlFree(name);
    return result;
}

// xmlNodeGetContent joins the text of all descendants into one allocated copy, which is freed
// after conversion.
QString NodeText(const xmlNode* node)
{
    xmlChar* content = xmlNodeGetContent(node);
    QString result = QString::fromUtf8(reinterpret_cast<const char*>(content));
    xmlFree(content);
    return result;
}

// Deleter for the unique_ptr below, so the parsed document is freed on every exit, including the
// throws from NodeName.
struct TXmlDocFree
{
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// Surrounding whitespace is ignored. Empty or non-numeric text fails, and the callers then take
// their default.
bool ParseInt64(const QString& text, int64_t& value)
{
    bool ok = false;
    value = text.trimmed().toLongLong(&ok);
    return ok;
}

} // namespace

// The name ends at the first "=", so "a=b=c" has the name "a". A line without "=" is all name.
QStringView LineName(QStringView line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? line : line.left(eq);
}

// Everything after the first "=" is the value, so "a=b=c" gives "b=c". A line without "=" gives a
// null view, which GetStrValue returns as an empty string.
QStringView LineValue(QStringView line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QStringView() : line.mid(eq + 1);
}

void TStrStrings::Clear()
{
    FSections.clear();
}

// The first section with a matching name wins, so a later section of the same name is never
// reached here.
const TStrStrings::TSection* TStrStrings::FindSection(const QString& section) const
{
    for (const TSection& s : FSections) {
        if (SameName(s.Name, section))
            return &s;
    }
    return nullptr;
}

// Delegates to the const search so that both forms match in the same way.
TStrStrings::TSection* TStrStrings::FindSection(const QString& section)
{
    return const_cast<TSection*>(std::as_const(*this).FindSection(section));
}

// A missing section is appended at the end, so sections keep the order in which they were first
// written or loaded.
TStrStrings::TSection& TStrStrings::SectionForWrite(const QString& section)
{
    if (TSection* s = FindSection(section))
        return *s;
    FSections.append(TSection{section, {}});
    return FSections.last();
}

// Appends without looking for an existing section of the same name.
void TStrStrings::CreateSection(const QString& section)
{
    FSections.append(TSection{section, {}});
}

// Removes only the first section whose name matches.
void TStrStrings::EraseSection(const QString& section)
{
    for (qsizetype i = 0; i < FSections.size(); ++i) {
        if (SameName(FSections.at(i).Name, section)) {
            FSections.removeAt(i);
            return;
        }
    }
}

int32_t TStrStrings::StringCount(const QString& section) const
{
    const TSection* s = FindSection(section);
    return s ? static_cast<int32_t>(s->Lines.size()) : 0;
}

// Returns the index of the first line with that name, or -1 when the section or the name is
// missing.
int32_t TStrStrings::NameExists(const QString& section, const QString& name) const
{
    const TSection* s = FindSection(section);
    if (!s)
        return -1;
    for (qsizetype i = 0; i < s->Lines.size(); ++i) {
        if (SameName(LineName(s->Lines.at(i)), name))
            return static_cast<int32_t>(i);
    }
    return -1;
}

bool TStrStrings::SectionExists(const QString& section) const
{
    return FindSection(section) != nullptr;
}

const QStringList* TStrStrings::GetSection(const QString& section) const
{
    const TSection* s = FindSection(section);
    return s ? &s->Lines : nullptr;
}

QString TStrStrings::GetSectionName(int32_t index) const
{
    if (index < 0 || index >= FSections.size())
        return {};
    return FSections.at(index).Name;
}

void TStrStrings::SetSection(const QString& section, const QStringList& lines)
{
    SectionForWrite(section).Lines = lines;
}

// Calls with an empty section or name are ignored. Because SectionForWrite runs before the value
// test, an empty value for a missing section still leaves that section behind, empty.
void TStrStrings::AddStrValue(const QString& section, const QString& name, const QString& value)
{
    if (section.isEmpty() || name.isEmpty())
        return;
    TSection& s = SectionForWrite(section);
    // Finds the same section as s, since SectionForWrite has just made sure a first match exists.
    const int32_t index = NameExists(section, name);
    // Unless AllowEmptyValues is set, "Key=" is never stored: an empty value removes the existing
    // line, so later reads fall back to their defaults.
    if (value.isEmpty() && !AllowEmptyValues) {
        if (index >= 0)
            s.Lines.removeAt(index);
        return;
    }
    // An existing line is replaced where it stands; a new name is appended at the end of the
    // section.
    const QString line = name + QLatin1Char('=') + value;
    if (index >= 0)
        s.Lines[index] = line;
    else
        s.Lines.append(line);
}

// A missing section, a missing name, an empty value and a line without "=" all give the same empty
// string.
QString TStrStrings::GetStrValue(const QString& section, const QString& name) const
{
    const int32_t index = NameExists(section, name);
    if (index < 0)
        return {};
    return LineValue(FindSection(section)->Lines.at(index)).toString();
}

void TStrStrings::LoadFromXMLFile(const QString& fileName)
{
    // Cleared first, so a file that cannot be opened leaves the store empty rather than holding
    // the old contents.
    Clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    LoadFromXML(file.readAll(), fileName);
}

void TStrStrings::LoadFromXML(const QByteArray& xml, const QString& sourceName)
{
    // Cleared first. If NodeName throws partway through, the sections and entries read before that
    // point stay in the store.
    Clear();
    // No network, no DTD, no entity substitution: the file describes only itself.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    std::unique_ptr<xmlDoc, TXmlDocFree> doc(
        xmlReadMemory(xml.constData(), static_cast<int>(xml.size()), nullptr, nullptr, options));
    if (!doc) {
        const xmlError* error = xmlGetLastError();
        QString reason = error && error->message ? QString::fromUtf8(error->message).trimmed()
                                                 : QStringLiteral("not a well-formed XML document");
        // A line number is added only when libxml left an error record.
        if (error)
            reason += QStringLiteral(" (line %1)").arg(error->line);
        throw TavoException(QStringLiteral("Error loading \"%1\": %2").arg(sourceName, reason));
    }
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    // A document without a root element leaves the store empty.
    if (!root)
        return;
    // The name of the root element itself is never checked.
    for (const xmlNode* sectionNode = root->children; sectionNode; sectionNode = sectionNode->next) {
        if (IsBlankText(sectionNode))
            continue;
        const QString section = NodeName(sectionNode, sourceName);
        for (const xmlNode* entry = sectionNode->children; entry; entry = entry->next) {
            if (IsBlankText(entry))
                continue;
            const QString name = NodeName(entry, sourceName);
            // One pair of quotes is stripped before AddStrValue. So an empty entry is dropped, and
            // a repeated entry name overwrites the earlier value.
            AddStrValue(section, name, StripEnclosingQuotes(NodeText(entry)));
        }
    }
}

QByteArray TStrStrings::ToXML() const
{
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<settings>\r\n");
    for (const TSection& s : FSections) {
        // Names are escaped as attributes and values as text; the structure is written with CR LF
        // line ends and two-space indents.
        text += QStringLiteral("  <section name=\"") + XmlEscapeAttribute(s.Name) + QStringLiteral("\">\r\n");
        for (const QString& line : s.Lines) {
            QString value = LineValue(line).toString();
            // Quoted after LineValue has split the line, so only the value is framed. The quotes
            // are escaped together with the value.
            if (NeedsQuotes(value))
                value = QLatin1Char('"') + value + QLatin1Char('"');
            text += QStringLiteral("    <entry name=\"") + XmlEscapeAttribute(LineName(line).toString()) +
                    QStringLiteral("\">") + XmlEscapeText(value) + QStringLiteral("</entry>\r\n");
        }
        text += QStringLiteral("  </section>\r\n");
    }
    text += QStringLiteral("</settings>\r\n");
    // Encoded as UTF-8 to match the encoding named in the declaration.
    return text.toUtf8();
}

void TStrStrings::SaveToXMLFile(const QString& fileName) const
{
    WriteFileAtomically(fileName, ToXML());
}

bool TStrStrings::GetValue(const QString& section, const QString& name, bool defaultValue) const
{
    int64_t value = 0;
    if (!ParseInt64(GetStrValue(section, name), value))
        value = defaultValue ? 1 : 0;
    // Only the lowest byte of the parsed number decides the result: "1" and "257" give true, "256"
    // gives false. Text that cannot be parsed takes the default.
    return (value & 0xFF) != 0;
}

int32_t TStrStrings::GetValue(const QString& section, const QString& name, int32_t defaultValue) const
{
    bool ok = false;
    // toInt fails on numbers out of the int32 range, so "3000000000" gives the default.
    const int32_t value = GetStrValue(section, name).trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

int64_t TStrStrings::GetValue(const QString& section, const QString& name, int64_t defaultValue) const
{
    int64_t value = 0;
    return ParseInt64(GetStrValue(section, name), value) ? value : defaultValue;
}

QString TStrStrings::GetValue(const QString& section, const QString& name, const QString& defaultValue) const
{
    const QString value = GetStrValue(section, name);
    // An empty value, even one kept because AllowEmptyValues is set, reads as the default.
    return value.isEmpty() ? defaultValue : value;
}

void TStrStrings::SetValue(const QString& section, const QString& name, bool value)
{
    // Booleans are stored as "1" or "0", which the boolean GetValue reads back through its integer
    // parse.
    AddStrValue(section, name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TStrStrings::SetValue(const QString& section, const QString& name, int64_t value)
{
    AddStrValue(section, name, QString::number(value));
}

void TStrStrings::SetValue(const QString& section, const QString& name, const QString& value)
{
    AddStrValue(section, name, value);
}

// An empty list writes nothing, and any value already stored under that name is left in place.
void TStrStrings::StoreIntList(const QString& section, const QString& name, const TInt64s& values)
{
    if (values.isEmpty())
        return;
    QStringList parts;
    parts.reserve(values.size());
    for (int64_t v : values)
        parts.append(QString::number(v));
    // Joined without spaces, so {1, 2, 3} is stored as "1,2,3".
    AddStrValue(section, name, parts.join(QLatin1Char(',')));
}

TInt64s TStrStrings::ReadIntList(const QString& section, const QString& name) const
{
    const QString value = GetStrValue(section, name);
    TInt64s result;
    // A value that TrimControl leaves empty gives an empty list.
    if (TrimControl(value).isEmpty())
        return result;
    const QStringList pieces = value.split(QLatin1Char(','));
    result.reserve(pieces.size());
    // Each comma piece must parse on its own, so "1,,2" raises EConvertError on the empty middle
    // piece.
    for (const QString& piece : pieces) {
        bool ok = false;
        const int64_t v = TrimControl(piece).toLongLong(&ok);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(piece));
        result.append(v);
    }
    return result;
}

// Widens the smaller element types so that every list is stored through StoreIntList.
template <typename TList> static TInt64s Widen(const TList& values)
{
    TInt64s result;
    result.reserve(values.size());
    for (auto v : values)
        result.append(static_cast<int64_t>(v));
    return result;
}

// Narrows by a plain cast with no range check, so 300 read into TBytes becomes 44.
template <typename TList> static void Narrow(const TInt64s& values, TList& out)
{
    out.clear();
    out.reserve(values.size());
    for (int64_t v : values)
        out.append(static_cast<typename TList::value_type>(v));
}

// Each element type is widened to int64 and stored as one comma-separated value.
void TStrStrings::SetIntValues(const QString& section, const QString& name, const TBytes& values)
{
    StoreIntList(section, name, Widen(values));
}

void TStrStrings::SetIntValues(const QString& section, const QString& name, const TWords& values)
{
    StoreIntList(section, name, Widen(values));
}

void TStrStrings::SetIntValues(const QString& section, const QString& name, const TIntegers& values)
{
    StoreIntList(section, name, Widen(values));
}

void TStrStrings::SetIntValues(const QString& section, const QString& name, const TInt64s& values)
{
    StoreIntList(section, name, values);
}

// Each element type reads the int64 list and narrows it; the output list is cleared first.
void TStrStrings::GetIntValues(const QString& section, const QString& name, TBytes& values) const
{
    Narrow(ReadIntList(section, name), values);
}

void TStrStrings::GetIntValues(const QString& section, const QString& name, TWords& values) const
{
    Narrow(ReadIntList(section, name), values);
}

void TStrStrings::GetIntValues(const QString& section, const QString& name, TIntegers& values) const
{
    Narrow(ReadIntList(section, name), values);
}

// The int64 form takes the list as read, with no narrowing.
void TStrStrings::GetIntValues(const QString& section, const QString& name, TInt64s& values) const
{
    values = ReadIntList(section, name);
}
