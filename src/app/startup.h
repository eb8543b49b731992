#pragma once

// The window as a start builds it: the remembered set-up, then what the command line asks.

#include "app/commandline.h"

#include <QSettings>
#include <memory>

class MainWindow;

// A window with the set-up kept in `settings` (forgotten first on --reset-settings), the
// command line's port and rate over it, placed on the screen; not shown yet. A --port the list
// does not offer leaves the list as it is and says so on standard error.
std::unique_ptr<MainWindow> StartWindow(const CommandLine& line,
                                        std::unique_ptr<QSettings> settings);
