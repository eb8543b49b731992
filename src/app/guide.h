#pragma once

// Where the technicians' guide lies, and opening it in the system's browser.

#include <QString>

#include <functional>

class QObject;

// The guide's file name, beside the program and in the documentation folder alike.
inline constexpr const char* kGuideFileName = "guide.html";

// The guide for the program in `programDir`: beside the program (the Windows folder and the
// build tree), else in the documentation folder of the prefix it is installed under (Linux:
// <prefix>/share/doc/floor-sensor-config/). Throws AppError naming the places looked at when
// neither holds it.
QString FindGuide(const QString& programDir);

// Opens the guide of the running program with the system's handler for files (a browser).
// Throws AppError when there is no guide or nothing opens it.
void OpenGuide();

// F1 anywhere in the program: a filter on the whole application, so that every window (the
// main window, 运行曲线, a box, and any window added later) calls `open` without a shortcut of
// its own. It lives as long as `owner`.
void InstallGuideKey(QObject* owner, std::function<void()> open);
