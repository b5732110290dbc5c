#pragma once

#include <QString>

#include <atomic>
#include <cstdint>

enum class TRunMode : uint8_t {
    rmSetUp = 0,
    rmGrabThenImport = 1,
    rmImport = 2,
    rmGrab = 3,
    rmWakeUp = 4,
    rmAutoPair = 5
};
enum class TEndAction : uint8_t { eaNone = 0, eaStandby = 1, eaHibernate = 2 };

// Process-wide run state: set once at start-up, read everywhere.
extern TRunMode RunMode;
extern TEndAction EndAction;
extern int32_t WakeUpMinutes;
extern bool Silent;

// The single result code of a run, shared by the main thread and the worker threads. 0 means no error.
extern std::atomic<int32_t> ErrorType;

// Sets ErrorType only while it is still 0, so that the first cause of a failure wins.
// Returns true when this call set it.
bool SetErrorTypeIfNone(int32_t code);

// The text of an error code; empty for 0 and for unknown codes.
QString ErrorTypeText(int32_t code);
// "ERROR: " followed by the text of the code.
QString ErrorLine(int32_t code);

QString RunModeWord(TRunMode mode);
QString EndActionWord(TEndAction action);

// The program's version text and its packed form a.b.c.d -> a*2^24 + b*2^16 + c*2^8 + d.
inline constexpr const char* TavoVersionText = "0.7.5.2";
// Packs a dotted version text; missing or non-numeric parts count as 0, each part is taken modulo 256.
uint32_t PackVersion(const QString& version);
uint32_t TavoVersionInt();
