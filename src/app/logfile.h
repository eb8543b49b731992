#pragma once

// The log saved as a text file.

#include "app/trafficlog.h"

#include <QDateTime>
#include <QList>
#include <QString>

// Where and when a log was taken, as the file's header tells it.
struct LogHeader {
    QDateTime savedAt;
    QString port;    // the port as the list shows it
    QString rate;    // 波特率 as it stands
    QString address; // 设备ID as it stands
};

// The saved log's text, lines separated by "\n": the header (the tool's name and version, the
// time of saving, the port, the rate and 设备ID), an empty line, then every line of the log,
// each behind the time it was logged, to the millisecond: "2026-03-04 05:06:07.089
// 串口发送：01 03 …".
QString SavedLogText(const LogHeader& header, const QList<TrafficLog::Line>& lines);

// Saves `text` (lines separated by "\n") to `path` in UTF-8, one line per line, each ended by
// the platform's line ending: CR LF on Windows, where older Notepad shows a file of bare LF as
// one long line, LF elsewhere. Returns an empty text on success, otherwise the reason; the log
// itself is never touched.
QString SaveLogText(const QString& path, const QString& text);
