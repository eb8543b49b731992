#pragma once

// The tool's name and version, for --version and for what the tool writes (the saved log).

#include <QString>

// The program's name: "floor-sensor-config".
QString ToolName();
// The version the package carries (the project's version): "2.1.0".
QString ToolVersion();
