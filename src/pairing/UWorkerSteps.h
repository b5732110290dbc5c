#pragma once

#include <QString>

#include <functional>

// What the pairing steps need of the worker thread that runs them: its log line (the log file when
// running silently, the progress dialog otherwise) and whether it has been asked to stop.
struct TWorkerSteps
{
    std::function<void(const QString&)> Log;
    std::function<bool()> StopRequested;

    void LogLine(const QString& line) const
    {
        if (Log)
            Log(line);
    }
    bool Stopped() const { return StopRequested && StopRequested(); }
};
