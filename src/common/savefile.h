#pragma once

// Writing a whole file safely, with the reason in words when it fails.

#include <QByteArray>
#include <QString>

// Writes `bytes` as the whole file at `path`, replacing it only once everything is written (a
// failed save leaves an existing file as it was). Returns an empty text on success, otherwise
// the reason in words for the technician.
QString SaveWholeFile(const QString& path, const QByteArray& bytes);
