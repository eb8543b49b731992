// Renders the main window into a PNG, for the README and docs/.
//
//   fsc-screenshot [FILE]                           the window as it looks at start
//   fsc-screenshot --table FILE                     the window after 生成序列 (the floor table)
//   fsc-screenshot --exchange FILE                  a real exchange with a virtual sensor: the
//                                                   log's sent and received lines, the first
//                                                   panel's text, and the window's caption
//   fsc-screenshot --search FILE                    自动连接 under way over two virtual ports,
//                                                   with the window's caption
//   fsc-screenshot --no-reply FILE                  a failing exchange: the sensor at another
//                                                   address than 设备ID, 单次索取 unanswered,
//                                                   with the window's caption
//   fsc-screenshot --run-curve FILE                 the window 运行曲线 after the virtual sensor's
//                                                   car, skipping a floor, ran up and down three
//                                                   times while polling every 0.5 s
//   fsc-screenshot --report FILE.pdf                the 调试报告 of a commissioning on the virtual
//                                                   sensor: table uploaded, the car run up and
//                                                   down (scripts/screenshot renders its first
//                                                   page)
//   fsc-screenshot --grid-menu [--choose TEXT] FILE  the floor grid's right-click menu open
//   fsc-screenshot --log-menu [--choose TEXT] FILE   the log's right-click menu open
//
// The menu modes need a real window system (xcb under Xvfb): the menu is a window of its own, so
// they take the screen, cut to the main window and the menu. With --choose the menu entry named
// TEXT is clicked and the picture shows what opens (a file dialog), which is then cancelled; the
// class and title of that window go to stderr.
#include "app/dialogs.h"
#include "app/mainwindow.h"
#include "app/runcurvewindow.h"
#include "app/widgets/floorgrid.h"
#include "app/widgets/logview.h"
#include "app/widgets/statuspanels.h"
#include "virtual_sensor.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>
#include <optional>

namespace {

// Long enough for the X server to map and paint a new window before the screen is read.
constexpr int kSettleMs = 700;

QTextStream& err() {
    static QTextStream stream(stderr);
    return stream;
}

// A click as the window system delivers it: to the top-level window at a point of it, so Qt
// finds the widget, and for the right button raises the context menu event itself. The pointer
// is moved there first, as a menu remembers where the pointer stood when it opened.
void click(QWidget* widget, const QPoint& pos, Qt::MouseButton button) {
    QWidget* top = widget->window();
    const QPoint inTop = widget->mapTo(top, pos);
    const QPoint global = widget->mapToGlobal(pos);
    QCursor::setPos(global);
    QWindow* handle = top->windowHandle();
    QMouseEvent press(QEvent::MouseButtonPress, inTop, global, button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, inTop, global, button, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &release);
}

// The screen around the given top-level widgets, saved to `path`.
bool grabAround(const QList<QWidget*>& widgets, const QString& path) {
    QScreen* screen = QGuiApplication::primaryScreen();
    QRect area;
    for (QWidget* w : widgets)
        if (w) area |= w->frameGeometry();
    area &= screen->geometry();
    const QPixmap shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    if (!shot.save(path)) {
        err() << "cannot write " << path << Qt::endl;
        return false;
    }
    return true;
}

// The window under a caption drawn by the style, as a desktop shows it above the window:
// the offscreen platform has no window frame of its own.
QPixmap withCaption(QWidget& window) {
    QStyleOptionTitleBar bar;
    bar.initFrom(&window);
    bar.text = window.windowTitle();
    bar.icon = window.windowIcon();
    bar.titleBarFlags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
    bar.titleBarState = Qt::WindowActive;
    bar.state |= QStyle::State_Active;
    bar.subControls = QStyle::SC_All;
    QStyle* style = window.style();
    const int height = style->pixelMetric(QStyle::PM_TitleBarHeight, &bar, &window);
    bar.rect = QRect(0, 0, window.width(), height);
    QPixmap picture(window.width(), height + window.height());
    picture.fill(window.palette().window().color());
    QPainter painter(&picture);
    style->drawComplexControl(QStyle::CC_TitleBar, &bar, &painter, &window);
    painter.drawPixmap(0, height, window.grab());
    return picture;
}

// Points $XDG_RUNTIME_DIR at a directory of this run's own while it lives, so that its virtual
// ports clash with nobody's.
class OwnRuntimeDir {
  public:
    OwnRuntimeDir() { qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_.path())); }

  private:
    QTemporaryDir dir_;
};

// Starts the sensor; says why not on failure.
bool started(VirtualSensor& sensor) {
    QString why;
    if (sensor.start(&why)) return true;
    err() << "the virtual sensor did not start: " << why << Qt::endl;
    return false;
}

// Opens the window's port on the sensor, as the technician does: the list read, the port
// chosen, 打开串口.
void openOn(MainWindow& form, const VirtualSensor& sensor) {
    form.refreshPortList();
    form.portCombo->setCurrentIndex(form.portCombo->findText(sensor.portName()));
    form.portButton->click();
}

// Runs the event loop until `done` holds; false if it did not within `ms`.
bool waitUntil(const std::function<bool()>& done, int ms = 10000) {
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// A set-up session with a virtual sensor, up to an uploaded table: the address queried, the
// configuration read back, the status asked for once, the table generated and sent.
int exchange(const QString& path) {
    const OwnRuntimeDir runtime;
    VirtualSensor::Options o;
    o.carLayer = 5;
    o.carStill = true;
    o.seed = 1;
    VirtualSensor sensor(o);
    if (!started(sensor)) return 1;
    MainWindow form;
    form.show();
    openOn(form, sensor);
    const auto step = [&](QPushButton* button, const std::function<bool()>& done,
                          const char* what) {
        button->click();
        if (waitUntil(done)) return true;
        err() << "no " << what << Qt::endl;
        return false;
    };
    const auto panel = [&form] { return form.statusPanels->panelText(0); };
    const bool ok =
        sensor.isRunning() &&
        step(
            form.queryAddressButton, [&] { return form.addressEdit->text() == "01"; }, "address") &&
        step(
            form.readConfigButton, [&] { return form.session->line().receivedCount() == 1; },
            "configuration") &&
        step(
            form.pollOnceButton, [&] { return form.session->line().receivedCount() == 2; },
            "status") &&
        step(
            form.generateTableButton, [] { return true; }, "table") &&
        step(
            form.uploadButton, [&] { return panel() == QStringLiteral(" 楼层配置完成！"); },
            "upload");
    if (!ok) return 1;
    // The last acknowledgement's 300 ms of silence have passed: the log is complete.
    waitUntil([] { return false; }, 400);
    return withCaption(form).save(path) ? 0 : 1;
}

// A failing exchange, as the technician meets it on site: the sensor answers at 05, 设备ID says
// 01. Two 单次索取 go out and nothing comes back; the first panel names the silence.
int noReply(const QString& path) {
    const OwnRuntimeDir runtime;
    VirtualSensor::Options o;
    o.address = 0x05;
    o.carStill = true;
    o.seed = 1;
    VirtualSensor sensor(o);
    if (!started(sensor)) return 1;
    MainWindow form;
    form.show();
    openOn(form, sensor);
    for (int i = 0; i < 2; ++i) {
        form.pollOnceButton->click();
        // Waiting in the queue (behind the gap or the echo's settling read) is not done either.
        if (!waitUntil(
                [&] { return !form.session->lineBusy() && form.session->queuedRequests() == 0; },
                5000)) {
            err() << "the status read did not end" << Qt::endl;
            return 1;
        }
    }
    if (!form.statusPanels->panelText(0).contains(QStringLiteral("无应答"))) {
        err() << "no silence shown: " << form.statusPanels->panelText(0) << Qt::endl;
        return 1;
    }
    QApplication::processEvents();
    return withCaption(form).save(path) ? 0 : 1;
}

// 自动连接 under way: the first port (silent) searched, the second being tried at the rates
// before the sensor's own.
int search(const QString& path) {
    const OwnRuntimeDir runtime;
    VirtualSensor::Options silentOptions;
    silentOptions.name = QStringLiteral("ttyS0");
    silentOptions.dropEvery = 1; // withholds every reply: nothing answers there
    VirtualSensor silent(silentOptions);
    VirtualSensor::Options o;
    o.name = QStringLiteral("ttyUSB0");
    o.baudIndex = 4; // 19200
    o.carStill = true;
    VirtualSensor sensor(o);
    if (!started(silent) || !started(sensor)) return 1;
    MainWindow form;
    form.show();
    form.refreshPortList();
    form.portCombo->setCurrentIndex(form.portCombo->findText(silent.portName()));
    bool reached = false;
    QObject::connect(&form.session->search(), &SensorSearch::trying,
                     [&](const QString& port, qint32 rate, int, int, bool) {
                         reached = reached || (port == sensor.portName() && rate == 2400);
                     });
    form.autoConnectButton->click();
    if (!waitUntil([&] { return reached; }, 10000)) {
        err() << "the search did not reach the second port" << Qt::endl;
        return 1;
    }
    QApplication::processEvents();
    return withCaption(form).save(path) ? 0 : 1;
}

// A commissioning run against the virtual sensor: six layers, the car at 1.5 s a floor from
// the bottom to the top and back, showing the way back as soon as it arrives, the sensor
// skipping the floor of layer 3 (2), every 25th reply lost on the line; 自动索取 every 0.5 s
// with 运行曲线 open. The window once the car has made three runs and stands again.
int runCurve(const QString& path) {
    const OwnRuntimeDir runtime;
    VirtualSensor::Options o;
    o.floors = 6;
    o.carLayer = 0;
    o.carTargets = {5, 0};
    o.travelMs = 1500;
    o.stopMs = 2000;
    o.skippedLayers = {3};
    o.standing = VirtualSensor::Options::Standing::NextTrip;
    o.dropEvery = 25;
    o.seed = 1;
    VirtualSensor sensor(o);
    if (!started(sensor)) return 1;
    int arrivals = 0;
    QObject::connect(&sensor, &VirtualSensor::carStopped, [&arrivals] { ++arrivals; });
    MainWindow form;
    form.lowestFloorEdit->setText(QStringLiteral("-2"));
    form.highestFloorEdit->setText(QStringLiteral("4"));
    form.totalFloorsEdit->setText(QStringLiteral("6"));
    form.generateTableButton->click();
    form.show();
    openOn(form, sensor);
    form.openRunCurve();
    RunCurveWindow& view = *form.runCurve;
    view.resize(900, 640);
    view.pollCombo->setCurrentIndex(view.pollCombo->findData(500));
    form.pollStartButton->click();
    if (!waitUntil([&] { return arrivals >= 3; }, 60000)) {
        err() << "the car did not run up and back" << Qt::endl;
        return 1;
    }
    waitUntil([] { return false; }, 1200);
    form.pollStopButton->click();
    return withCaption(view).save(path) ? 0 : 1;
}

// The report's form answered with an example, its file dialog with `path`.
class ReportDialogs : public MessageBoxDialogs {
  public:
    ReportDialogs(QWidget* parent, QString path)
        : MessageBoxDialogs(parent), path_(std::move(path)) {}
    QString saveFileName(const QString&, const QString&, const QString&) override { return path_; }
    bool reportForm(ReportFields& fields) override {
        fields = {QStringLiteral("示范小区 3 栋"), QStringLiteral("3 号梯"),
                  QStringLiteral("张工")};
        return true;
    }

  private:
    QString path_;
};

// A commissioning on the virtual sensor: seven layers uploaded, the car from the bottom to the
// top and back while 自动索取 polls; then 生成调试报告… writes the report to `path`.
int report(const QString& path) {
    const OwnRuntimeDir runtime;
    VirtualSensor::Options o;
    o.floors = 7;
    o.carLayer = 0;
    o.carStill = true;
    o.carTargets = {6, 0};
    o.travelMs = 1500;
    o.stopMs = 2000;
    o.seed = 1;
    VirtualSensor sensor(o);
    if (!started(sensor)) return 1;
    QFile::remove(path);
    MainWindow form;
    form.setDialogs(std::make_unique<ReportDialogs>(&form, path));
    form.lowestFloorEdit->setText(QStringLiteral("-2"));
    form.highestFloorEdit->setText(QStringLiteral("5"));
    form.generateTableButton->click();
    form.show();
    openOn(form, sensor);
    form.uploadButton->click();
    if (!waitUntil([&] { return form.session->state.lastUpload.has_value(); })) {
        err() << "the table was not uploaded" << Qt::endl;
        return 1;
    }
    form.pollStartButton->click();
    sensor.setCar(0, false);
    const auto cleanEachWay = [&] {
        const FloorTable& table = form.session->state.floors;
        const QList<RunCheck> runs = CheckRuns(form.session->record, table);
        const std::optional<RunCheck> up = NewestRun(runs, table, true, true);
        const std::optional<RunCheck> down = NewestRun(runs, table, false, true);
        return up && down;
    };
    if (!waitUntil(cleanEachWay, 60000)) {
        err() << "the car did not run up and back cleanly" << Qt::endl;
        return 1;
    }
    form.pollStopButton->click();
    form.generateReport();
    if (!waitUntil([&] { return QFileInfo::exists(path); })) {
        err() << "no report written" << Qt::endl;
        return 1;
    }
    return 0;
}

struct Options {
    QString mode;   // empty, "--table", "--exchange", "--search", "--no-reply", "--run-curve",
                    // "--report",
                    // "--grid-menu" or "--log-menu"
    QString choose; // the menu entry to click, if any
    QString path = QStringLiteral("window.png");
};

bool parse(const QStringList& args, Options& options) {
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("--grid-menu") || a == QLatin1String("--log-menu") ||
            a == QLatin1String("--table") || a == QLatin1String("--exchange") ||
            a == QLatin1String("--search") || a == QLatin1String("--no-reply") ||
            a == QLatin1String("--run-curve") || a == QLatin1String("--report")) {
            options.mode = a;
        } else if (a == QLatin1String("--choose") && i + 1 < args.size()) {
            options.choose = args.at(++i);
        } else if (a.startsWith(QLatin1String("--"))) {
            return false;
        } else {
            options.path = a;
        }
    }
    return options.choose.isEmpty() || options.mode == QLatin1String("--grid-menu") ||
           options.mode == QLatin1String("--log-menu");
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    Options options;
    if (!parse(QCoreApplication::arguments(), options)) {
        err()
            << "usage: fsc-screenshot [--table|--exchange|--search|--no-reply|--run-curve|--report|"
               "--grid-menu|--log-menu [--choose TEXT]] [FILE]"
            << Qt::endl;
        return 2;
    }
    if (options.mode == QLatin1String("--exchange")) return exchange(options.path);
    if (options.mode == QLatin1String("--search")) return search(options.path);
    if (options.mode == QLatin1String("--no-reply")) return noReply(options.path);
    if (options.mode == QLatin1String("--run-curve")) return runCurve(options.path);
    if (options.mode == QLatin1String("--report")) return report(options.path);
    // The log's menu over a log with lines in it: a virtual sensor answers three status reads.
    std::optional<OwnRuntimeDir> runtime;
    std::unique_ptr<VirtualSensor> sensor;
    if (options.mode == QLatin1String("--log-menu")) {
        runtime.emplace();
        VirtualSensor::Options o;
        o.carStill = true;
        o.seed = 1;
        sensor = std::make_unique<VirtualSensor>(o);
        if (!started(*sensor)) return 1;
    }
    MainWindow form;
    if (options.mode.isEmpty() || options.mode == QLatin1String("--table")) {
        form.show();
        // The default fields give the table -2..20.
        if (!options.mode.isEmpty()) form.generateTableButton->click();
        QApplication::processEvents();
        return form.grab().save(options.path) ? 0 : 1;
    }
    // Left to itself the window system centres the window, and a wide one then runs off the
    // screen's right edge.
    form.move(QGuiApplication::primaryScreen()->availableGeometry().topLeft());
    form.show();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        err() << "menus need a real window system (QT_QPA_PLATFORM=xcb), not "
              << QGuiApplication::platformName() << Qt::endl;

    const bool grid = options.mode == QLatin1String("--grid-menu");
    int status = 1;
    QTimer::singleShot(kSettleMs, &form, [&] {
        // Something to show first: the default fields give the table -2..20; three status
        // reads, answered, fill the log.
        QAbstractScrollArea* area = nullptr;
        QPoint at;
        if (grid) {
            form.generateTableButton->click();
            area = form.floorGrid;
            at = QPoint(70, 120);
        } else {
            openOn(form, *sensor);
            for (int i = 0; i < 3; ++i)
                form.pollOnceButton->click();
            if (!waitUntil([&] { return form.session->line().receivedCount() == 3; }))
                err() << "the status reads were not answered" << Qt::endl;
            waitUntil([] { return false; }, 400);
            area = form.logView;
            at = QPoint(360, 40);
        }
        QApplication::processEvents();
        click(area->viewport(), at, Qt::RightButton);
        const QPoint clicked = area->viewport()->mapToGlobal(at);

        QTimer::singleShot(kSettleMs, &form, [&, clicked] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) {
                err() << "no menu opened" << Qt::endl;
                return QApplication::exit();
            }
            err() << "window at " << form.x() << "," << form.y() << " size " << form.width() << "x"
                  << form.height() << "; clicked at " << clicked.x() << "," << clicked.y()
                  << "; menu at " << menu->x() << "," << menu->y() << Qt::endl;
            if (options.choose.isEmpty()) {
                status = grabAround({&form, menu}, options.path) ? 0 : 1;
                return QApplication::exit();
            }
            QAction* entry = nullptr;
            for (QAction* a : menu->actions())
                if (a->text() == options.choose) entry = a;
            if (!entry) {
                err() << "no entry " << options.choose << " in the menu" << Qt::endl;
                return QApplication::exit();
            }
            // The entry opens a modal window and runs its own loop until it closes: take it
            // from inside that loop, then cancel it.
            QTimer::singleShot(kSettleMs, &form, [&] {
                QWidget* opened = QApplication::activeModalWidget();
                if (!opened) {
                    err() << "nothing opened" << Qt::endl;
                    return;
                }
                err() << "opened " << opened->metaObject()->className() << " \""
                      << opened->windowTitle() << "\"" << Qt::endl;
                status = grabAround({&form, opened}, options.path) ? 0 : 1;
                if (auto* dialog = qobject_cast<QDialog*>(opened))
                    dialog->reject();
                else
                    opened->close();
            });
            click(menu, menu->actionGeometry(entry).center(), Qt::LeftButton);
            QApplication::exit();
        });
    });
    QApplication::exec();
    return status;
}
