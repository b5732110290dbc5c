/*
 * Records every callback of a SAX-style document as a text line and keeps tallies of starts, ends,
 * depth and programme elements, so a test can compare an engine's whole reading as one string or
 * filter it by prefix. Bind must be called before the document is read, and the recorder then
 * grows with each event the engine raises.
 */
#pragma once

#include "xmltv/USAX.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <memory>

// Binds every event of an engine and writes each one as a line, so that tests compare whole readings.
struct TSaxRecorder
{
    QStringList Events;
    int Starts = 0;
    int Ends = 0;
    int Elements = 0; // start events of real elements (not "#comment" or "#cdata-section")
    int Programmes = 0;
    int MaxDepth = 0;
    // Depth starts at -1 so the root's start brings it to 0; MaxDepth therefore counts nesting
    // below the root, e.g. a root holding one child gives 1.
    int Depth = -1;
    // Turns false only when an end arrives with no open start, taking Depth below -1, and is never
    // set back to true.
    bool Balanced = true;

    // Each callback captures this, so the recorder must outlive the reading; with errors false the
    // fatal, error and warning hooks stay unbound.
    void Bind(TAbstractSaxXMLDocument& doc, bool errors = true)
    {
        doc.SetOnParseStartDocument([this](auto*) { Events << QStringLiteral("startdoc"); });
        doc.SetOnParseEndDocument([this](auto*) { Events << QStringLiteral("enddoc"); });
        doc.SetOnParseProcessingInstruction(
            [this](auto*, const QString& t, const QString& d) { Events << QStringLiteral("pi:") + t + u'|' + d; });
        doc.SetOnParseStartElement([this](auto*, const QString& name, const TSaxAttributes& a) {
            ++Starts;
            ++Depth;
            MaxDepth = std::max(MaxDepth, Depth);
            if (!name.startsWith(u'#'))
                ++Elements;
            if (name == u"programme")
                ++Programmes;
            // An element without attributes records as "start:name[]".
            Events << QStringLiteral("start:") + name + u'[' + a.ToStringList().join(u'|') + u']';
        });
        doc.SetOnParseEndElement([this](auto*, const QString& name) {
            ++Ends;
            --Depth;
            if (Depth < -1)
                Balanced = false;
            Events << QStringLiteral("end:") + name;
        });
        doc.SetOnParseText([this](auto*, const QString& s) { Events << QStringLiteral("text:") + s; });
        doc.SetOnParseComment([this](auto*, const QString& s) { Events << QStringLiteral("comment:") + s; });
        doc.SetOnParseCData([this](auto*, const QString& s) { Events << QStringLiteral("cdata:") + s; });
        if (!errors)
            return;
        // Builds one handler per kind, each writing "kind:line,col:message", e.g.
        // "fatal:4,12:msg".
        auto error = [this](const char* kind) {
            return [this, kind](int64_t line, int64_t col, const QString& msg) {
                Events << QStringLiteral("%1:%2,%3:%4").arg(QLatin1String(kind)).arg(line).arg(col).arg(msg);
            };
        };
        doc.SetOnFatalError(error("fatal"));
        doc.SetOnError(error("error"));
        doc.SetOnWarning(error("warning"));
    }

    // Keeps the recorded order, so "start:" yields all element starts in reading order.
    QStringList WithPrefix(const QString& prefix) const
    {
        QStringList out;
        for (const QString& e : Events) {
            if (e.startsWith(prefix))
                out << e;
        }
        return out;
    }
    QString All() const { return Events.join(u'\n'); }
};
