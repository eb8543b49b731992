/*
 * Supplies the tool's fixed name and its build-time version.
 */
#include "common/version.h"

QString ToolName() {
    return QStringLiteral("floor-sensor-config");
}

QString ToolVersion() {
    // FSC_VERSION must expand to a string literal, quotes included, because QStringLiteral takes
    // nothing else.
    return QStringLiteral(FSC_VERSION);
}
