#pragma once
// Helpers the benchmarks share: a window whose boxes are counted instead of shown, a private
// ports directory, clocks, memory and order statistics.

#include "app/dialogs.h"
#include "app/mainwindow.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// Counts modal boxes instead of blocking on them; a benchmark that saw one is void.
class CountingDialogs : public Dialogs {
  public:
    void prompt(const QString& text) override { note(text); }
    void plain(const QString& text) override { note(text); }
    void error(const QString& text) override { note(text); }
    bool question(const QString& text) override {
        note(text);
        return false;
    }
    int shown = 0;
    QString last;

  private:
    void note(const QString& text) {
        ++shown;
        last = text;
    }
};

// The tool's window, shown (on the offscreen platform unless told otherwise), with counted boxes.
struct BenchWindow {
    BenchWindow();
    std::unique_ptr<MainWindow> form;
    CountingDialogs* boxes = nullptr;
    MainWindow* operator->() { return form.get(); }
    // Opens the window's port on a virtual port by name at `rate`; false when it did not open.
    bool open(const QString& portName, const QString& rate = QStringLiteral("9600"));
};

// Points $XDG_RUNTIME_DIR at a private temporary directory so that this run's virtual ports
// clash with nobody's.
class PrivateRuntimeDir {
  public:
    PrivateRuntimeDir();

  private:
    QTemporaryDir dir_;
};

// Starts floor-sensor-sim in a process of its own with `args`, and waits until its port is
// ready; false when it did not come up.
bool StartSim(QProcess& sim, const QStringList& args);

// Monotonic time in nanoseconds (CLOCK_MONOTONIC, comparable across processes).
qint64 MonotonicNs();
// CPU time of this process (user + system), seconds.
double CpuSeconds();
// Resident set size of this process, bytes.
qint64 ResidentBytes();
// Returns freed heap to the system so that RSS shows what is still in use.
void TrimHeap();

// Nearest-rank percentile (0..100) of unsorted samples; 0 for none.
double Percentile(std::vector<double> samples, double p);
double Median(const std::vector<double>& samples);
// Least-squares slope of y over x.
double Slope(const std::vector<double>& x, const std::vector<double>& y);

// Runs the event loop for `ms` milliseconds.
void Spin(int ms);
// Runs the event loop until `done` or `ms` passed; true when done.
template <class F> bool SpinUntil(F done, int ms);

// Prints a line to stdout at once (figures must not wait in a buffer if a run is cut short).
void Say(const QString& text);
QString Fixed(double value, int decimals = 1);

// Cores and CPU model, for the record.
QString Machine();

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
template <class F> bool SpinUntil(F done, int ms) {
    QElapsedTimer t;
    t.start();
    // Sleeps in the event loop (no busy waiting, which would skew CPU and timer figures); the
    // coarse tick only bounds the wait.
    QTimer tick;
    tick.start(qMin(ms, 50));
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return done();
}
