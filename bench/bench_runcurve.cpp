// The run curve's costs: one record append (what every status reply costs with the view
// closed), opening the view on a full 24 h record and painting it, switching it to the whole
// record, and the repaint after one more reply.

#include "common.h"

#include "app/runcurvewindow.h"
#include "app/widgets/runchart.h"
#include "device/runrecord.h"
#include "device/sensorsession.h"

#include <QComboBox>
#include <QDateTime>
#include <QPaintEvent>
#include <QPushButton>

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
