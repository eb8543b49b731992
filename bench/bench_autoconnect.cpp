// 自动连接 against virtual sensors, one per pseudo-terminal: from the click to the configuration
// shown, with the sensor at 9600 on the first listed port (goal < 1.5 s), and the fast pass's
// worst case, three ports with the sensor at the last rate tried on the last port (goal < 15 s).
// Beside them, the manual flow of today for the same sensors: 波特率查询, 查询设备ID and
// 读取配置信息 on the right port, clicked as soon as the step before has ended.

#include "common.h"

#include "app/widgets/indicator.h"
#include "device/sensorsession.h"
#include "virtual_sensor.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

std::unique_ptr<VirtualSensor> sensorOn(const QString& name, int baudIndex, bool silent) {
    VirtualSensor::Options o;
    o.name = name;
    o.baudIndex = baudIndex;
    o.carStill = true;
    o.floors = 30;
    // A sensor that withholds every reply is a port with nothing on it.
    if (silent) o.dropEvery = 1;
    auto sensor = std::make_unique<VirtualSensor>(o);
    QString error;
    if (!sensor->start(&error)) {
        Say(QStringLiteral("autoconnect: the virtual sensor did not start: %1").arg(error));
        return nullptr;
    }
    return sensor;
}

struct SearchRun {
    double foundMs = -1;         // click to the search's find
    double configurationMs = -1; // click to the configuration shown
    int probes = 0;              // probes made, the find's included
    bool slowPass = false;       // the find came in the slow pass
};

// One search in a fresh window over `ports`, the first chosen, at 9600.
SearchRun search(const QStringList& ports) {
    BenchWindow w;
    w->portCombo->clear();
    w->portCombo->addItems(ports);
    w->portCombo->setCurrentIndex(0);
    w->baudCombo->setEditText(QStringLiteral("9600"));
    SearchRun run;
    qint64 foundNs = 0, configurationNs = 0;
    QObject::connect(&w->session->search(), &SensorSearch::trying,
                     [&](const QString&, qint32, int, int, bool slow) {
                         ++run.probes;
                         run.slowPass = slow;
                     });
    QObject::connect(w->session, &SensorSession::searchFound, [&] { foundNs = MonotonicNs(); });
    // Connected after the window's own handlers: runs once the fields show the configuration.
    QObject::connect(w->session, &SensorSession::totalFloorsShown,
                     [&] { configurationNs = MonotonicNs(); });
    const qint64 t0 = MonotonicNs();
    w->autoConnectButton->click();
    if (!SpinUntil([&] { return configurationNs != 0; }, 60000)) return run;
    run.foundMs = (foundNs - t0) / 1e6;
    run.configurationMs = (configurationNs - t0) / 1e6;
    if (w->totalFloorsEdit->text() != QLatin1String("30") || w.boxes->shown)
        run.configurationMs = -1;
    return run;
}

// The manual flow on the sensor's own port: 波特率查询, then 查询设备ID, then 读取配置信息, each
// clicked the moment the step before has shown its result. Milliseconds, or -1.
double manual(const QString& port) {
    BenchWindow w;
    w->portCombo->clear();
    w->portCombo->addItem(port);
    w->baudCombo->setEditText(QStringLiteral("9600"));
    const qint64 t0 = MonotonicNs();
    w->discoverBaudButton->click();
    if (!SpinUntil([&] { return w->discoveryIndicator->brushColor() != clLime; }, 12000)) return -1;
    if (!w->session->port().isOpen()) return -1;
    w->queryAddressButton->click();
    if (!SpinUntil([&] { return !w->addressEdit->text().isEmpty(); }, 3000)) return -1;
    w->readConfigButton->click();
    if (!SpinUntil([&] { return w->totalFloorsEdit->text() == QLatin1String("30"); }, 3000))
        return -1;
    return (MonotonicNs() - t0) / 1e6;
}

} // namespace

int BenchAutoConnect(const QStringList& args) {
    const int runs = qMax(1, args.value(0, QStringLiteral("5")).toInt());

    // 1. The sensor at 9600 on the first of three listed ports.
    {
        auto sensor = sensorOn(QStringLiteral("SIM1"), 3, false);
        auto second = sensorOn(QStringLiteral("SIM2"), 3, true);
        auto third = sensorOn(QStringLiteral("SIM3"), 3, true);
        if (!sensor || !second || !third) return 1;
        Say(QStringLiteral("autoconnect: sensor at 9600 on the first of 3 ports, %1 runs")
                .arg(runs));
        std::vector<double> times;
        for (int i = 1; i <= runs; ++i) {
            const SearchRun r =
                search({QStringLiteral("SIM1"), QStringLiteral("SIM2"), QStringLiteral("SIM3")});
            if (r.configurationMs < 0) {
                Say(QStringLiteral("  run %1: no configuration shown: void").arg(i));
                return 1;
            }
            Say(QStringLiteral("  run %1: found %2 ms, configuration shown %3 ms (%4 probe)")
                    .arg(i)
                    .arg(Fixed(r.foundMs, 1), Fixed(r.configurationMs, 1))
                    .arg(r.probes));
            times.push_back(r.configurationMs);
        }
        const double worst = *std::max_element(times.begin(), times.end());
        Say(QStringLiteral("autoconnect first port: median %1 ms, max %2 ms; goal < 1500 ms %3")
                .arg(Fixed(Median(times), 1), Fixed(worst, 1))
                .arg(worst < 1500 ? "met" : "MISSED"));
        std::vector<double> hand;
        for (int i = 0; i < qMin(runs, 3); ++i)
            hand.push_back(manual(QStringLiteral("SIM1")));
        Say(QStringLiteral("  manual flow, same sensor, right port chosen (波特率查询, 查询设备ID, "
                           "读取配置信息; 3 clicks): median %1 ms")
                .arg(Fixed(Median(hand), 1)));
    }

    // 2. The fast pass's worst case: the sensor at 115200, the last rate tried after the chosen
    // 9600, on the last of three ports.
    {
        auto first = sensorOn(QStringLiteral("SIM1"), 3, true);
        auto second = sensorOn(QStringLiteral("SIM2"), 3, true);
        auto sensor = sensorOn(QStringLiteral("SIM3"), 7, false);
        if (!first || !second || !sensor) return 1;
        Say(QStringLiteral("autoconnect: sensor at 115200 on the last of 3 ports, %1 runs")
                .arg(runs));
        std::vector<double> found, shown;
        for (int i = 1; i <= runs; ++i) {
            const SearchRun r =
                search({QStringLiteral("SIM1"), QStringLiteral("SIM2"), QStringLiteral("SIM3")});
            if (r.configurationMs < 0 || r.slowPass || r.probes != 24) {
                Say(QStringLiteral("  run %1: not found in the fast pass's 24th probe (%2 probes, "
                                   "slow pass %3): void")
                        .arg(i)
                        .arg(r.probes)
                        .arg(r.slowPass));
                return 1;
            }
            Say(QStringLiteral("  run %1: found %2 ms (24th probe), configuration shown %3 ms")
                    .arg(i)
                    .arg(Fixed(r.foundMs, 1), Fixed(r.configurationMs, 1)));
            found.push_back(r.foundMs);
            shown.push_back(r.configurationMs);
        }
        const double worst = *std::max_element(found.begin(), found.end());
        Say(QStringLiteral("autoconnect fast pass worst case: median %1 ms, max %2 ms to the find "
                           "(configuration shown: median %3 ms); goal < 15000 ms %4")
                .arg(Fixed(Median(found), 1), Fixed(worst, 1), Fixed(Median(shown), 1))
                .arg(worst < 15000 ? "met" : "MISSED"));
        std::vector<double> hand;
        for (int i = 0; i < qMin(runs, 3); ++i)
            hand.push_back(manual(QStringLiteral("SIM3")));
        Say(QStringLiteral("  manual flow on the right port (3 clicks): median %1 ms; each wrong "
                           "port guessed first costs a failed 波特率查询 of about 8 s more")
                .arg(Fixed(Median(hand), 1)));
    }
    return 0;
}
