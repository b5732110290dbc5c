#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <sys/types.h>

// Whether the process has gone within the time; an ended process waiting to be reaped counts as gone too.
inline bool ProcessGone(pid_t pid, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (::kill(pid, 0) != 0 && errno == ESRCH)
            return true;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray text = stat.readAll();
            const qsizetype end = text.lastIndexOf(')');
            if (end >= 0 && text.mid(end + 2, 1) == "Z")
                return true;
        }
        if (clock.elapsed() > milliseconds)
            return false;
        QThread::msleep(20);
    }
}
