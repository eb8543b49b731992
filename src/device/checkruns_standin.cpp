// STAND-IN, to be deleted with checkruns_standin.h.

#include "device/checkruns_standin.h"

#include <optional>

QList<RunCheck> CheckRuns(const RunRecord& record, const FloorTable& table) {
    QList<RunCheck> runs;
    if (table.isEmpty() || table.first() == table.last()) return runs;
    const int bottom = static_cast<int>(table.first());
    const int top = static_cast<int>(table.last());
    // A run goes from the last reply at one end to the first reply at the other; between the
    // two no reply shows either end, so CheckRun() on just those entries finds that run.
    std::optional<int> lastEnd;
    qsizetype lastEndAt = 0;
    for (qsizetype k = 0; k < record.size(); ++k) {
        const RunEntry& e = record.at(k);
        if (e.kind != RunEntry::Kind::Reply || (e.floor != bottom && e.floor != top)) continue;
        if (lastEnd && *lastEnd != e.floor) {
            RunRecord run(k - lastEndAt + 1);
            for (qsizetype i = lastEndAt; i <= k; ++i) {
                const RunEntry& r = record.at(i);
                switch (r.kind) {
                case RunEntry::Kind::Reply:
                    run.addReply(r.msecs, r.floor, r.code);
                    break;
                case RunEntry::Kind::NoReply:
                    run.addNoReply(r.msecs);
                    break;
                case RunEntry::Kind::Refused:
                    run.addRefusal(r.msecs, r.code);
                    break;
                }
            }
            runs << CheckRun(run, table);
        }
        lastEnd = e.floor;
        lastEndAt = k;
    }
    return runs;
}
