#pragma once

#include <QFileDevice>
#include <QString>
#include <QStringList>

// Text files the program writes for the user: UTF-8 with a byte-order mark, lines ended by CR LF,
// replaced atomically so that a crash or a full disk never leaves half a file.

// Reads a whole file as UTF-8 (a byte-order mark is dropped). Raises EFileError when it cannot be read.
QString ReadTextFile(const QString& fileName);
// Splits a text into lines at CR LF, LF or CR; a final line break does not start another line.
QStringList SplitTextLines(const QString& text);
// Writes the lines, each followed by CR LF, with a byte-order mark. Raises EFileError on failure.
void WriteTextFile(const QString& fileName, const QStringList& lines,
                   QFileDevice::Permissions permissions = QFileDevice::Permissions());
// Writes bytes atomically. Raises EFileError on failure.
void WriteFileAtomically(const QString& fileName, const QByteArray& bytes,
                         QFileDevice::Permissions permissions = QFileDevice::Permissions());

inline constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
