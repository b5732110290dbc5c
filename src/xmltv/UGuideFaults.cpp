/*
 * Counts the faults found while reading one guide file and reports them through an optional log
 * callback. Start binds the file name and the callback and zeroes everything. Note counts each
 * fault as a repair, a left-out programme or another left-out element, and logs up to ListedFaults
 * of them one line each. Finish writes one summary line, then starts over for the same file and
 * callback. TruncatedText builds the message for a file cut off after a number of programmes.
 */
#include "xmltv/UGuideFaults.h"

namespace {

QString Programmes(uint64_t count)
{
    return count == 1 ? QStringLiteral("1 damaged programme") : QStringLiteral("%1 damaged programmes").arg(count);
}

QString Elements(uint64_t count, const char* what)
{
    // The plural "s" is added unless the count is 1: 2 gives "2 other damaged elements".
    return QStringLiteral("%1 other damaged %2%3").arg(count).arg(QLatin1String(what)).arg(count == 1 ? "" : "s");
}

// What the fault cost, as the log names it.
QString WhatOf(const TGuideFault& fault, const QString& channel, const QString& start)
{
    if (TGuideFaultLog::IsProgramme(fault.Element)) {
        // Note passes a channel and a start only for open faults, so other faults read "a
        // programme".
        QString what = channel.isEmpty() ? QStringLiteral("a programme")
                                         : QStringLiteral("the programme of channel \"%1\"").arg(channel);
        if (!start.isEmpty())
            what += QStringLiteral(" starting ") + start;
        return what;
    }
    if (fault.Element.compare(QLatin1String("channel"), Qt::CaseInsensitive) == 0)
        return channel.isEmpty() ? QStringLiteral("a <channel> element")
                                 : QStringLiteral("the <channel> element of \"%1\"").arg(channel);
    if (!fault.Element.isEmpty())
        return QStringLiteral("a <%1> element").arg(fault.Element);
    // An empty element name stands for text found between two elements.
    return QStringLiteral("damaged text between two elements");
}

} // namespace

bool TGuideFaultLog::IsProgramme(const QString& element)
{
    return element.compare(QLatin1String("programme"), Qt::CaseInsensitive) == 0;
}

void TGuideFaultLog::Start(const QString& fileName, TLog log)
{
    *this = TGuideFaultLog();
    FFileName = fileName;
    FLog = std::move(log);
}

void TGuideFaultLog::Note(const TGuideFault& fault, const QString& channel, const QString& start)
{
    const bool programme = IsProgramme(fault.Element);
    const bool repaired = fault.Kind == TGuideFaultKind::gfRepaired;
    if (repaired) {
        ++FRepairs;
    } else if (programme) {
        ++FSkippedProgrammes;
        if (fault.Open)
            ++FSkippedOpenProgrammes;
    } else {
        ++FSkippedOther;
    }
    // Counting happens even when there is no log.
    if (!FLog)
        return;
    // Faults 1 to ListedFaults are listed. The next fault writes this notice instead of its own
    // line and raises FListed above the limit, so it and every later fault are counted but not
    // listed.
    if (FListed == ListedFaults) {
        ++FListed;
        FLog(QStringLiteral("WARNING: %1: more damage follows; it is not listed line by line").arg(FFileName));
    }
    if (FListed > ListedFaults)
        return;
    ++FListed;
    // The channel and the start are named only for an open fault.
    const QString what = WhatOf(fault, fault.Open ? channel : QString(), fault.Open ? start : QString());
    FLog(QStringLiteral("WARNING: %1, line %2: %3 %4: %5")
             .arg(FFileName)
             .arg(fault.Line)
             .arg(what,
                  repaired ? QStringLiteral("is imported as the lenient reading repaired it")
                           : QStringLiteral("is left out"),
                  fault.Reason));
}

void TGuideFaultLog::Finish()
{
    QStringList parts;
    if (FSkippedProgrammes != 0)
        parts << Programmes(FSkippedProgrammes) + QStringLiteral(" left out");
    if (FSkippedOther != 0)
        parts << Elements(FSkippedOther, "element") + QStringLiteral(" left out");
    if (FRepairs != 0)
        parts << (FRepairs == 1 ? QStringLiteral("1 repair") : QStringLiteral("%1 repairs").arg(FRepairs)) +
                     QStringLiteral(" by the lenient reading");
    if (!parts.isEmpty() && FLog)
        FLog(QStringLiteral("WARNING: %1: %2").arg(FFileName, parts.join(QStringLiteral(", "))));
    // The callback is moved out first, because Start assigns a fresh object that would drop it;
    // Start then puts it back.
    TLog log = std::move(FLog);
    const QString fileName = FFileName;
    Start(fileName, std::move(log));
}

// Uses none of the counters, so it can be called without a Start.
QString TGuideFaultLog::TruncatedText(const QString& fileName, const TGuideFault& fault, uint64_t programmes)
{
    return QStringLiteral("Error reading file \"%1\", line %2: truncated after programme %3 (%4)")
        .arg(fileName)
        .arg(fault.Line)
        .arg(programmes)
        .arg(fault.Reason);
}
