#pragma once

// STAND-IN, to be deleted when the run check gains CheckRuns() itself (device/runcheck.h): the
// report needs every run of the record, and this gives them with the one-run check as it is.

#include "device/runcheck.h"

#include <QList>

// Every run of the record from one end of the table to the other, oldest first, each checked as
// CheckRun() checks the last one.
QList<RunCheck> CheckRuns(const RunRecord& record, const FloorTable& table);
