#pragma once

// The log saved as a text file.

#include <QString>

// Saves the log's text (as the log shows it, lines separated by "\n") to `path` in UTF-8, one
// line per line, each ended by the platform's line ending: CR LF on Windows, where older
// Notepad shows a file of bare LF as one long line, LF elsewhere. Returns an empty text on
// success, otherwise the reason; the log itself is never touched.
QString SaveLogText(const QString& path, const QString& text);
