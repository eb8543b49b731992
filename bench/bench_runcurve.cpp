// The run curve's costs: one record append (what every status reply costs with the view
// closed), checking every run of a full 24 h record, opening the view on it and painting it,
// switching it to the whole record, and the repaint after one more reply.
//
// runcurve-poll: the polling intervals of 运行曲线 against the virtual sensor at 9600 in a
// process of its own (reads a second really made, and this process's CPU), and the goal's car:
// 0.5 s a floor, polled every 0.1 s, with a floor the sensor skips and without.

#include "common.h"

#include "app/runcurvewindow.h"
#include "app/widgets/runchart.h"
#include "device/runcheck.h"
#include "device/runrecord.h"
#include "device/sensorsession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QPaintEvent>
#include <QProcess>
#include <QPushButton>

#include <map>

namespace {

class PaintWatch : public QObject {
  public:
    int paints = 0;
    qint64 pixels = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            const QRect r = static_cast<QPaintEvent*>(event)->rect();
            pixels += qint64(r.width()) * r.height();
        }
        return false;
    }
};

// 24 hours at one reply a second: the car runs the 22 floors of -2..20 up and down, standing a
// few seconds at each end, and one read in 500 gets no reply.
void fillDay(RunRecord& record, const FloorTable& table, qint64 end) {
    const qint64 start = end - RunRecord::kCapacity * 1000LL;
    int layer = 0, dir = 1, stand = 0;
    for (qint64 i = 0; i < RunRecord::kCapacity; ++i) {
        const qint64 t = start + i * 1000;
        if (i % 500 == 499) {
            record.addNoReply(t);
            continue;
        }
        quint8 state = quint8(dir > 0 ? RunningState::Up : RunningState::Down);
        if (stand > 0) {
            --stand;
            state = quint8(RunningState::Stopped);
        } else if (i % 2 == 0) {
            layer += dir;
            if (layer <= 0 || layer >= table.size() - 1) {
                layer = qBound(0, layer, int(table.size()) - 1);
                dir = -dir;
                stand = 5;
            }
        }
        record.addReply(t, int(table.at(layer)), state);
    }
}

} // namespace

int BenchRunCurve(const QStringList& args) {
    const int runs = qMax(1, args.value(0, QStringLiteral("5")).toInt());

    // One append, the clock read included, on a full ring.
    {
        RunRecord record;
        const int n = 3 * int(RunRecord::kCapacity);
        const qint64 t0 = MonotonicNs();
        for (int i = 0; i < n; ++i)
            record.addReply(QDateTime::currentMSecsSinceEpoch(), i % 22 - 2, quint8(i % 3));
        const double ns = double(MonotonicNs() - t0) / n;
        Say(QStringLiteral("runcurve: one record append with its clock read %1 ns (%2 entries "
                           "kept, %3 dropped)")
                .arg(Fixed(ns, 1))
                .arg(record.size())
                .arg(record.dropped()));
    }

    // Checking every run of a full day, as the view does when opened or given a new table,
    // and going on from the newest run, as it does when a reply shows another floor.
    {
        RunRecord record;
        FloorTable table;
        for (int f = -2; f <= 20; ++f)
            if (f != 0) table << f;
        fillDay(record, table, QDateTime::currentMSecsSinceEpoch());
        std::vector<double> whole, onwards;
        qsizetype found = 0;
        for (int run = 0; run < runs; ++run) {
            const qint64 t0 = MonotonicNs();
            const QList<RunCheck> checks = CheckRuns(record, table);
            whole.push_back((MonotonicNs() - t0) / 1e6);
            found = checks.size();
            const qint64 t1 = MonotonicNs();
            const QList<RunCheck> more =
                CheckRuns(record, table, checks.last().endEntry - record.dropped());
            onwards.push_back((MonotonicNs() - t1) / 1e3);
        }
        Say(QStringLiteral("runcurve: check every run of a full 24 h record (%1 runs): median "
                           "%2 ms; going on from the newest run: median %3 us")
                .arg(found)
                .arg(Fixed(Median(whole), 2), Fixed(Median(onwards), 1)));
    }

    std::vector<double> open, all, reply, replyAll;
    qint64 replyPixels = 0;
    for (int run = 0; run < runs; ++run) {
        BenchWindow w;
        w->generateTableButton->click(); // -2 .. 20
        SensorSession& s = *w->session;
        fillDay(s.record, s.state.floors, QDateTime::currentMSecsSinceEpoch());
        Spin(100);

        // Opening: the window built, shown and painted once.
        PaintWatch watch;
        const qint64 t0 = MonotonicNs();
        w->openRunCurve();
        RunChart* chart = w->runCurve->chart;
        chart->installEventFilter(&watch);
        SpinUntil([&] { return watch.paints > 0; }, 5000);
        open.push_back((MonotonicNs() - t0) / 1e6);
        Spin(50);

        // 全部: all 86,400 entries in one picture.
        watch.paints = 0;
        const qint64 t1 = MonotonicNs();
        w->runCurve->spanCombo->setCurrentIndex(3);
        SpinUntil([&] { return watch.paints > 0; }, 5000);
        all.push_back((MonotonicNs() - t1) / 1e6);
        Spin(50);

        // One more reply, as the session reports it: the strip it adds is repainted.
        for (int k = 0; k < 2; ++k) {
            if (k == 0) w->runCurve->spanCombo->setCurrentIndex(0);
            Spin(50);
            watch.paints = 0;
            watch.pixels = 0;
            const qint64 t2 = MonotonicNs();
            s.record.addReply(s.record.last().msecs + 1000, 3, 1);
            emit s.statusShown(3, Texts::GoingUp, true);
            SpinUntil([&] { return watch.paints > 0; }, 5000);
            (k == 0 ? reply : replyAll).push_back((MonotonicNs() - t2) / 1e6);
            if (k == 0) replyPixels = watch.pixels;
            if (k == 0) w->runCurve->spanCombo->setCurrentIndex(3);
        }
    }
    Say(QStringLiteral("runcurve: open with a full 24 h record (86,400 entries) to its first "
                       "paint: median %1 ms, max %2 ms (goal < 200 ms: %3)")
            .arg(Fixed(Median(open), 1), Fixed(Percentile(open, 100), 1),
                 Percentile(open, 100) < 200 ? "met" : "MISSED"));
    Say(QStringLiteral("runcurve: switch to 全部 and paint all of it: median %1 ms, max %2 ms")
            .arg(Fixed(Median(all), 1), Fixed(Percentile(all, 100), 1)));
    Say(QStringLiteral("runcurve: one more reply to its repaint, 1 分钟: median %1 ms (%2 px "
                       "painted); 全部: median %3 ms")
            .arg(Fixed(Median(reply), 2))
            .arg(replyPixels)
            .arg(Fixed(Median(replyAll), 2)));
    return 0;
}

namespace {

void choose(RunCurveWindow& view, int ms) {
    view.pollCombo->setCurrentIndex(view.pollCombo->findData(ms));
}

} // namespace

int BenchRunCurvePolling(const QStringList& args) {
    const int seconds = qMax(5, args.value(0, QStringLiteral("20")).toInt());
    const int runs = qMax(1, args.value(1, QStringLiteral("20")).toInt());

    // Each interval for `seconds` after two seconds of warm-up: the reads a second really made
    // and the CPU they cost; once a second also with the window closed, as polling was before.
    {
        QProcess sim;
        if (!StartSim(sim, {QStringLiteral("--name"), QStringLiteral("BENCHRATE"),
                            QStringLiteral("--seed"), QStringLiteral("7")})) {
            Say(QStringLiteral("runcurve-poll: floor-sensor-sim did not start"));
            return 1;
        }
        BenchWindow w;
        if (!w.open(QStringLiteral("BENCHRATE"))) {
            Say(QStringLiteral("runcurve-poll: the port did not open"));
            return 1;
        }
        SensorSession& s = *w->session;
        int replies = 0, unanswered = 0;
        QObject::connect(&s, &SensorSession::statusShown, [&] { ++replies; });
        QObject::connect(&s, &SensorSession::statusUnanswered, [&] { ++unanswered; });
        w->pollStartButton->click();
        Say(QStringLiteral("runcurve-poll: %1 s per interval after 2 s of warm-up, sensor at "
                           "9600 in its own process")
                .arg(seconds));
        struct Step {
            int ms;
            bool open;
        };
        for (const Step step : {Step{1000, false}, Step{1000, true}, Step{500, true},
                                Step{200, true}, Step{100, true}}) {
            if (step.open) {
                w->openRunCurve();
                choose(*w->runCurve, step.ms);
            } else if (w->runCurve) {
                w->runCurve->close();
            }
            Spin(2000);
            const int replies0 = replies, unanswered0 = unanswered;
            const double cpu0 = CpuSeconds();
            const qint64 t0 = MonotonicNs();
            Spin(seconds * 1000);
            const double wall = (MonotonicNs() - t0) / 1e9;
            const double cpu = CpuSeconds() - cpu0;
            const int read = replies - replies0;
            Say(QStringLiteral("runcurve-poll: every %1 s asked (运行曲线 %2): %3 reads a second "
                               "(one every %4 ms), %5 unanswered; CPU %6 % of one core")
                    .arg(RunSecondsText(step.ms), step.open ? "open" : "closed")
                    .arg(Fixed(read / wall, 2))
                    .arg(read > 0 ? Fixed(1000 * wall / read, 0) : QStringLiteral("-"))
                    .arg(unanswered - unanswered0)
                    .arg(Fixed(100 * cpu / wall, 3)));
        }
        w->pollStopButton->click();
        sim.terminate();
        sim.waitForFinished(3000);
    }

    // The goal: two cars at 0.5 s a floor between the ends of six layers, showing the way back
    // as soon as they arrive, one with the floor of layer 3 (2) skipped, both polled every 0.1 s
    // at once; the first `runs` runs of each judged.
    struct Car {
        QString name;
        bool skips = false;
        QProcess sim;
        std::unique_ptr<BenchWindow> window;
    };
    Car cars[2];
    cars[0].name = QStringLiteral("BENCHSKIP");
    cars[0].skips = true;
    cars[1].name = QStringLiteral("BENCHCLEAN");
    for (Car& car : cars) {
        QStringList simArgs{QStringLiteral("--name"),        car.name,
                            QStringLiteral("--floors"),      QStringLiteral("6"),
                            QStringLiteral("--car-targets"), QStringLiteral("5,0"),
                            QStringLiteral("--travel-ms"),   QStringLiteral("500"),
                            QStringLiteral("--stop-ms"),     QStringLiteral("1500"),
                            QStringLiteral("--standing"),    QStringLiteral("next"),
                            QStringLiteral("--seed"),        QStringLiteral("1")};
        if (car.skips) simArgs << QStringLiteral("--skip-layers") << QStringLiteral("3");
        if (!StartSim(car.sim, simArgs)) {
            Say(QStringLiteral("runcurve-poll: floor-sensor-sim did not start"));
            return 1;
        }
        car.window = std::make_unique<BenchWindow>();
        MainWindow& form = *car.window->form;
        form.lowestFloorEdit->setText(QStringLiteral("-2"));
        form.highestFloorEdit->setText(QStringLiteral("4"));
        form.floorZeroCheck->setChecked(false);
        form.generateTableButton->click();
        if (!car.window->open(car.name)) {
            Say(QStringLiteral("runcurve-poll: the port did not open"));
            return 1;
        }
        form.openRunCurve();
        choose(*form.runCurve, 100);
        form.pollStartButton->click();
    }
    const auto enough = [&] {
        for (const Car& car : cars)
            if (car.window->form->runCurve->runs().size() < runs) return false;
        return true;
    };
    Say(QStringLiteral("runcurve-poll: the goal's cars, %1 runs each (about %2 s)")
            .arg(runs)
            .arg(runs * 4 + 2));
    SpinUntil(enough, (runs * 4 + 30) * 1000);
    bool met = enough();
    for (Car& car : cars) {
        car.window->form->pollStopButton->click();
        const QList<RunCheck> all = car.window->form->runCurve->runs().mid(0, runs);
        int right = 0;
        std::map<QString, int> verdicts;
        std::vector<double> intervals;
        for (const RunCheck& run : all) {
            const bool named = run.verdict == RunCheck::Verdict::Faulty &&
                               run.missed == QList<int>{2} && run.unexpected.isEmpty() &&
                               run.repeated.isEmpty() && run.outOfOrder.isEmpty();
            if (car.skips ? named : run.verdict == RunCheck::Verdict::Clean) ++right;
            ++verdicts[RunVerdictText(run)];
            intervals.push_back(run.intervalMs);
        }
        met = met && right == runs;
        Say(QStringLiteral("runcurve-poll: car %1: %2 of %3 runs %4 (readings every %5 ms, "
                           "median)")
                .arg(car.skips ? "skipping floor 2" : "without a fault")
                .arg(right)
                .arg(runs)
                .arg(car.skips ? "name floor 2 missed" : "called clean")
                .arg(Fixed(Median(intervals), 0)));
        for (const auto& [text, count] : verdicts)
            Say(QStringLiteral("runcurve-poll:   %1 × %2").arg(count).arg(text));
        car.sim.terminate();
        car.sim.waitForFinished(3000);
    }
    Say(QStringLiteral("runcurve-poll: goal (car at 0.5 s a floor polled every 0.1 s: every "
                       "skipped floor named, a clean run called clean, %1 runs of %1): %2")
            .arg(runs)
            .arg(met ? "met" : "MISSED"));
    return 0;
}
