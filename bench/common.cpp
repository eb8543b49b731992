/*
 * Drives the real main window through its own widgets and turns clock readings into figures. A
 * benchmark takes differences of MonotonicNs or CpuSeconds around a step, gathers them in a vector
 * and reduces them with Percentile or Median. Waiting runs the Qt event loop, so the window keeps
 * working meanwhile. PrivateRuntimeDir has to exist before a simulator starts, because a child
 * process inherits the environment as it is at that moment.
 */
#include "common.h"

#include "serial/commport.h"
#include "serial/portlist.h"

#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

BenchWindow::BenchWindow() : form(std::make_unique<MainWindow>()) {
    auto dialogs = std::make_unique<CountingDialogs>();
    // Taken before the move empties the unique_ptr; the form owns the object from then on, so
    // boxes must not be deleted here.
    boxes = dialogs.get();
    form->setDialogs(std::move(dialogs));
    form->show();
}

bool BenchWindow::open(const QString& portName, const QString& rate) {
    // Adding to an emptied combo box makes the new item current, so the click below opens this
    // port.
    form->portCombo->clear();
    form->portCombo->addItem(portName);
    form->baudCombo->setEditText(rate);
    form->portButton->click();
    return form->session->port().isOpen();
}

PrivateRuntimeDir::PrivateRuntimeDir() {
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_.path()));
    // The tool trusts the ports directory only when nobody else may write to it.
    const QString ports = VirtualPortsDir();
    QDir().mkpath(ports);
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // mkpath creates directories with the umask's permissions, so the parent is narrowed as well
    // as the ports directory.
    QFile::setPermissions(dir_.path() + QStringLiteral("/floor-sensor"), ownerOnly);
    QFile::setPermissions(ports, ownerOnly);
}

bool StartSim(QProcess& sim, const QStringList& args) {
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(QStringLiteral(FSC_SIM_PATH), args);
    // It prints the port's name once the port is ready.
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) return false;
    // Drops the announcement; callers already know the port by the name they passed.
    sim.readAll();
    return true;
}

qint64 MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Widened before multiplying, so the product is computed in 64 bits.
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const auto secs = [](const timeval& tv) { return double(tv.tv_sec) + tv.tv_usec / 1e6; };
    return secs(u.ru_utime) + secs(u.ru_stime);
}

qint64 ResidentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2) return 0;
    // The second statm field counts resident pages, not bytes.
    return fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

void TrimHeap() {
    malloc_trim(0);
}

double Percentile(std::vector<double> samples, double p) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    // For 4 samples and p = 50 the rank is 2, the lower middle sample, with no averaging; p = 0
    // gives rank 0, which the clamp raises to 1, the minimum.
    const auto rank = size_t(std::ceil(p / 100.0 * double(samples.size())));
    return samples[std::clamp<size_t>(rank, 1, samples.size()) - 1];
}

double Median(const std::vector<double>& samples) {
    return Percentile(samples, 50);
}

double Slope(const std::vector<double>& x, const std::vector<double>& y) {
    const size_t n = std::min(x.size(), y.size());
    if (n < 2) return 0;
    double mx = 0, my = 0;
    for (size_t i = 0; i < n; ++i) {
        mx += x[i];
        my += y[i];
    }
    mx /= double(n);
    my /= double(n);
    double sxy = 0, sxx = 0;
    for (size_t i = 0; i < n; ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
    }
    // Equal x values leave sxx at 0, and the slope is then reported as 0 instead of dividing by
    // zero.
    return sxx > 0 ? sxy / sxx : 0;
}

void Spin(int ms) {
    QEventLoop loop;
    // A coarse timer may be off by about 5 %, which would distort short waits.
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void Say(const QString& text) {
    QTextStream out(stdout);
    out << text << Qt::endl;
}

QString Fixed(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

QString Machine() {
    QString model = QStringLiteral("unknown CPU");
    QFile cpuinfo(QStringLiteral("/proc/cpuinfo"));
    if (cpuinfo.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : cpuinfo.readAll().split('\n')) {
            // The entry repeats for each logical processor, so the first is enough.
            if (line.startsWith("model name")) {
                model = QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed());
                break;
            }
        }
    }
    return QStringLiteral("%1 cores, %2").arg(QThread::idealThreadCount()).arg(model);
}
