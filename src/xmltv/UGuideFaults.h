#pragma once

#include "core/UGlobals.h"
#include "xmltv/USAX.h"

#include <QString>

#include <cstdint>
#include <functional>

// The log lines about the damage one reading of a guide met (see TGuideFault). Each of the first ListedFaults
// faults of a file gets a WARNING line that names the file, the line, the programme (its channel and start, when
// the reading knew them) and the parser's reason; after them one line says that further damage is not listed
// line by line, and at the end of the file one line sums it all up.
class TGuideFaultLog final
{
public:
    static constexpr int ListedFaults = 10;
    using TLog = std::function<void(const QString& line)>;

    // Starts the count for a file; fileName is shown as given.
    void Start(const QString& fileName, TLog log);
    // Counts and logs a fault that was skipped or repaired (not a truncation). channel: the programme's channel or
    // the channel element's id; start: the programme's start; either empty when unknown.
    void Note(const TGuideFault& fault, const QString& channel, const QString& start);
    // The line that sums up the file's damage, if it had any; the count starts again.
    void Finish();

    uint64_t SkippedProgrammes() const { return FSkippedProgrammes; }
    // Programmes left out whose start event the consumer had seen.
    uint64_t SkippedOpenProgrammes() const { return FSkippedOpenProgrammes; }
    uint64_t SkippedOther() const { return FSkippedOther; }
    // Damage the lenient reading repaired, each stretch of it once.
    uint64_t Repairs() const { return FRepairs; }

    // The failure of a reading whose file ends inside damage, after `programmes` complete programmes.
    static QString TruncatedText(const QString& fileName, const TGuideFault& fault, uint64_t programmes);
    static bool IsProgramme(const QString& element);

private:
    QString FFileName;
    TLog FLog;
    int FListed = 0;
    uint64_t FSkippedProgrammes = 0;
    uint64_t FSkippedOpenProgrammes = 0;
    uint64_t FSkippedOther = 0;
    uint64_t FRepairs = 0;
};

// A reading ended at the end of a file cut short; what came before it was read.
class EGuideTruncated : public EFileError
{
public:
    using EFileError::EFileError;
    QString ClassName() const override { return QStringLiteral("EGuideTruncated"); }
};
