/*
 * Grades a commissioning report by comparing three things: the configuration read back, the last
 * upload of the floor table and the recorded runs. JudgeReport gathers the findings of each as
 * faults, gaps or plain results, and the grade follows from which of these exist. ReportTable and
 * RunsCountFrom choose the table and the start time that NewestRun then uses to pick one run per
 * direction. A finished upload, with every layer confirmed, switches both choices from the
 * window's table and any time to the uploaded table and its completion time.
 */
#include "device/report.h"

#include "common/showntexts.h"

namespace {

// CheckRun returns these two verdicts without a run's floors and times filled in, so such an entry
// can't be matched by direction or start.
bool isRun(const RunCheck& check) {
    return check.verdict != RunCheck::Verdict::NoTable && check.verdict != RunCheck::Verdict::NoRun;
}

bool finished(const ConfirmedUpload& upload) {
    return upload.confirmed == upload.total;
}

// Where the window's table and the uploaded one part: their lengths, or the first layers that
// differ (three at most).
QString tableDifference(const FloorTable& window, const FloorTable& uploaded) {
    // Unequal lengths are reported alone; past this point one index serves both tables.
    if (window.size() != uploaded.size())
        return Texts::VerdictTableLength.arg(window.size()).arg(uploaded.size());
    QStringList layers;
    for (qsizetype i = 0; i < window.size(); ++i) {
        if (window.at(i) == uploaded.at(i)) continue;
        // The ellipsis needs a fourth difference: layers 2, 5 and 7 are listed as they are, while
        // 2, 5, 7 and 9 give the first three and "…".
        if (layers.size() == 3) {
            layers << QStringLiteral("…");
            break;
        }
        layers << Texts::VerdictTableLayer.arg(i).arg(window.at(i)).arg(uploaded.at(i));
    }
    return layers.join(Texts::ListSeparator);
}

} // namespace

FloorTable ReportTable(const ReportFacts& facts) {
    if (facts.lastUpload && finished(*facts.lastUpload)) return facts.lastUpload->floors;
    return facts.windowTable;
}

// False for an empty table and for any other pair of end floors; NewestRun takes false as
// downwards.
bool RunsUpwards(const RunCheck& run, const FloorTable& table) {
    return !table.isEmpty() && run.toFloor == table.last() && run.fromFloor == table.first();
}

std::optional<RunCheck> NewestRun(const QList<RunCheck>& runs, const FloorTable& table,
                                  bool upwards, bool cleanOnly, qint64 since) {
    // The list is oldest first, so walking back makes the first match the newest.
    for (qsizetype i = runs.size() - 1; i >= 0; --i) {
        const RunCheck& run = runs.at(i);
        // The start is compared, not the end: a run already under way when the upload completed is
        // left out, one starting at that very millisecond counts.
        if (!isRun(run) || RunsUpwards(run, table) != upwards || run.startMsecs < since) continue;
        if (cleanOnly && run.verdict != RunCheck::Verdict::Clean) continue;
        return run;
    }
    return std::nullopt;
}

qint64 RunsCountFrom(const ReportFacts& facts) {
    if (facts.lastUpload && finished(*facts.lastUpload)) return facts.lastUpload->completedMsecs;
    return std::numeric_limits<qint64>::min();
}

ReportVerdict JudgeReport(const ReportFacts& facts) {
    // In the order configuration, table, runs: each a fault, a gap, or what was shown.
    QStringList reasons, shown;
    // Kept apart from `reasons`, which mixes faults and gaps and so can't tell Failed from
    // Unfinished.
    bool faulty = false;
    const auto fault = [&](const QString& text) {
        reasons << text;
        faulty = true;
    };
    const auto gap = [&](const QString& text) { reasons << text; };
    const std::optional<ConfirmedUpload>& upload = facts.lastUpload;
    const bool uploaded = upload && finished(*upload);

    // A configuration that was read while no upload finished adds nothing here, as there is no
    // confirmed total to compare; the table step below records the gap.
    if (!facts.readBack.answered)
        gap(Texts::VerdictNoConfiguration.arg(facts.readBack.failure.trimmed()));
    else if (uploaded && facts.readBack.configuration.totalFloors != upload->total)
        fault(Texts::VerdictTotalDiffers.arg(facts.readBack.configuration.totalFloors)
                  .arg(upload->total));
    else if (uploaded)
        shown << Texts::VerdictConfigurationRead.arg(facts.readBack.configuration.totalFloors);

    if (!upload)
        gap(facts.windowTable.isEmpty() ? Texts::VerdictNoTable : Texts::VerdictNotUploaded);
    else if (!uploaded)
        gap(Texts::VerdictUploadStopped.arg(upload->confirmed).arg(upload->total));
    else if (facts.windowTable != upload->floors)
        fault(Texts::VerdictTableDiffers.arg(tableDifference(facts.windowTable, upload->floors)));
    else
        shown << Texts::VerdictUploaded.arg(upload->confirmed).arg(upload->total);

    const FloorTable table = ReportTable(facts);
    // With the same floor at both ends, up and down can't be told apart, so no run can be judged.
    if (!table.isEmpty() && table.first() == table.last()) {
        gap(Texts::RunCheckNoTable);
    } else if (!table.isEmpty()) {
        int clean = 0;
        for (const bool upwards : {true, false}) {
            // Not limited to clean runs, so a newer bad run is not hidden behind an older clean
            // one.
            const std::optional<RunCheck> run =
                NewestRun(facts.runs, table, upwards, false, RunsCountFrom(facts));
            if (!run) {
                const qint64 from = upwards ? table.first() : table.last();
                const qint64 to = upwards ? table.last() : table.first();
                gap((uploaded ? Texts::VerdictNoRunSinceUpload : Texts::VerdictNoRun)
                        .arg(upwards ? Texts::GoingUp : Texts::GoingDown, QString::number(from),
                             QString::number(to)));
            } else if (run->verdict == RunCheck::Verdict::Clean) {
                ++clean;
            } else {
                // NewestRun has dropped the checks without a run, so this is a reversed or faulty
                // run, or one with floors unseen.
                fault(RunCheckText(*run));
            }
        }
        if (clean == 2) shown << Texts::VerdictRunsClean;
    }

    ReportVerdict verdict;
    verdict.grade = faulty               ? ReportVerdict::Grade::Failed
                    : !reasons.isEmpty() ? ReportVerdict::Grade::Unfinished
                                         : ReportVerdict::Grade::Passed;
    // What was shown is listed only when nothing is wrong or missing.
    verdict.reasons = reasons.isEmpty() ? shown : reasons;
    return verdict;
}

QString GradeText(ReportVerdict::Grade grade) {
    switch (grade) {
    case ReportVerdict::Grade::Passed:
        return Texts::ReportPassed;
    case ReportVerdict::Grade::Failed:
        return Texts::ReportFailed;
    case ReportVerdict::Grade::Unfinished:
        break;
    }
    return Texts::ReportUnfinished;
}
