#pragma once

// The commissioning report's verdict: whether the job can be handed over, judged from what the
// tool knows when the report is made (the configuration read just before, the last upload of
// the floor table, the runs of the car). Pure.

#include "device/runcheck.h"
#include "device/sessionstate.h"

#include <QList>
#include <QStringList>

#include <limits>
#include <optional>

// What the report's form asks for, which the tool cannot know.
struct ReportFields {
    QString site;       // the site or project
    QString lift;       // the lift's number
    QString technician; // who commissioned it
};

struct ReportFacts {
    ConfigurationReadBack readBack;            // the configuration read just before the report
    FloorTable windowTable;                    // the table the window holds
    std::optional<ConfirmedUpload> lastUpload; // the last upload that ended, if any
    QList<RunCheck> runs;                      // every run of the record, oldest first
};

struct ReportVerdict {
    enum class Grade {
        Passed, // 合格: configuration read, table uploaded and confirmed, a clean run each way
        Failed, // 不合格: something is wrong (wins over unfinished)
        Unfinished, // 未完成: something is missing to judge
    };
    Grade grade = Grade::Unfinished;
    // Why, in the order configuration, table, runs: the faults and gaps, or for 合格 what was
    // shown.
    QStringList reasons;
};

// The table the sensor holds as far as the tool can vouch for it: the last upload's when every
// layer of it was confirmed, the window's otherwise. The runs are checked against it.
FloorTable ReportTable(const ReportFacts& facts);

// Whether a run went upwards: from layer 0's floor to the last layer's.
bool RunsUpwards(const RunCheck& run, const FloorTable& table);

// The newest run of `runs` (oldest first) in that direction that started at `since` or later,
// of any verdict or clean only; checks that found no run (no table, no run) do not count.
std::optional<RunCheck> NewestRun(const QList<RunCheck>& runs, const FloorTable& table,
                                  bool upwards, bool cleanOnly,
                                  qint64 since = std::numeric_limits<qint64>::min());

// When the runs that count for the verdict begin: a run proves the table only once the table is
// in the sensor, so with a finished upload at its end; otherwise any run counts.
qint64 RunsCountFrom(const ReportFacts& facts);

// 合格 needs the configuration read, the table uploaded with every layer confirmed and the
// same in the window, the sensor's total equal to the table's layers, and the newest run each
// way since the upload clean. A newest run that is not clean (a floor missed, the car turned
// back …), another total or another table in the window is 不合格; what is missing only is
// 未完成.
ReportVerdict JudgeReport(const ReportFacts& facts);

// The verdict's word: 合格, 不合格 or 未完成.
QString GradeText(ReportVerdict::Grade grade);
