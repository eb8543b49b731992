#pragma once
// Start-up probe: once a window's first paint pass is done (its widgets painted and the result
// handed to the window system), prints CLOCK_MONOTONIC in nanoseconds and ends the process at
// once, so that tear-down is not counted and both probes behave alike.

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <time.h>
#include <unistd.h>

class FirstPaint : public QObject {
  public:
    explicit FirstPaint(QWidget* window) : window_(window) { window->installEventFilter(this); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!seen_ && watched == window_ && event->type() == QEvent::Paint) {
            seen_ = true;
            // The window's paint event starts the pass; its children and the flush follow in
            // the same pass, so the next turn of the event loop comes after all of it.
            QTimer::singleShot(0, [] {
                timespec ts{};
                clock_gettime(CLOCK_MONOTONIC, &ts);
                std::printf("%lld\n",
                            static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec);
                std::fflush(stdout);
                _exit(0);
            });
        }
        return false;
    }

  private:
    QWidget* window_;
    bool seen_ = false;
};
