#pragma once

// What the fuzz harnesses share: libFuzzer's entry points, a private data folder for the process, input files
// written into it, and the failure of a property, which libFuzzer reports like a crash.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// Each harness defines both; libFuzzer calls them, and so does RegressionMain.cpp.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Creates a data folder of the process's own, with the delivered default files, and points TAVO_DATA_DIR to it;
// returns it with a trailing "/". Later calls return the same folder. Also silences Qt's messages (set
// TAVO_FUZZ_VERBOSE=1 to see them): a harness must not flood the fuzzer's output with expected warnings.
QString FuzzDataFolder();

// The input as bytes of its own (the fuzzer's buffer is only lent).
QByteArray FuzzBytes(const uint8_t* data, size_t size);

// Replaces the file with bytes; aborts when that fails, since the harness cannot go on without it.
void FuzzWriteFile(const QString& fileName, const QByteArray& bytes);

// A property of the program did not hold: prints what and detail, then aborts, so that libFuzzer saves the input.
[[noreturn]] void FuzzFail(const char* what, const QString& detail = QString());
