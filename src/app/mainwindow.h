#pragma once

// The tool's window: its controls bound to the session with the sensor.

#include "app/form.h"
#include "app/trafficlog.h"
#include "app/report.h"
#include "device/sensorsession.h"
#include "serial/portlist.h"

#include <QKeySequence>
#include <QRect>
#include <QWidget>
#include <memory>
#include <optional>

class QScrollArea;
class QShortcut;
class RunCurveWindow;

// The one window of the tool. It builds the controls at their fixed places, binds them to the
// session with the sensor (what the technician types goes down, what the session reports is
// shown) and runs every event through the error guard.
class MainWindow : public QWidget, public Form, public SessionInputs {
    Q_OBJECT
  public:
    // The session's line runs on `channel` and `clock` where given (tests put it on simulated
    // time), else on the tool's serial port and the system's clock.
    explicit MainWindow(QWidget* parent = nullptr, ByteChannel* channel = nullptr,
                        LineClock* clock = nullptr);
    ~MainWindow() override;

    // Where and how large the window was designed; it opens so where that fits the screen.
    static constexpr QRect kDesignedGeometry{458, 178, 966, 702};
    // 自动连接 and its progress: in the strip between the log and the status bar, left of the
    // counters, where the designed window has nothing.
    static constexpr QRect kAutoConnectGeometry{24, 653, 113, 28};
    static constexpr QRect kSearchProgressGeometry{145, 658, 200, 19};

    SensorSession* session = nullptr;
    // The scroll area that fills the window above the status bar, and the page in it that
    // holds the controls at their designed places.
    QScrollArea* formScroll = nullptr;
    QWidget* formPage = nullptr;
    // The folders last used for floor tables, for logs and for run exports; empty: none yet,
    // the file dialogs then start in the documents folder.
    QString floorTableFolder;
    QString logFolder;
    QString runFolder;
    // The polling interval chosen in 运行曲线, used while that window is open.
    int runPollMs = SensorSession::kPollIntervalMs;
    // The run curve's window, made when first opened.
    RunCurveWindow* runCurve = nullptr;
    static inline const QKeySequence kRunCurveKey{Qt::CTRL | Qt::Key_R};
    // What the system reports of its ports; tests feed the list known ports.
    PortSource portSource = SystemPorts;
    // The log as a record: what the log shows, each line with the time it was logged.
    TrafficLog trafficLog;
    // Takes back a clear of the log, until the next line arrives.
    static inline const QKeySequence kRestoreLogKey{Qt::CTRL | Qt::Key_Z};
    // The commissioning report: the form's fields and the folder last used, both remembered.
    ReportFields reportFields;
    QString reportFolder;
    static inline const QKeySequence kReportKey{Qt::CTRL | Qt::Key_P};

    // Replaces where modal boxes go (tests record them instead of blocking).
    void setDialogs(std::unique_ptr<Dialogs> dialogs);

    // The window's own handlers; the commands are the session's. Called directly they let
    // errors through; events reach them through the error guard.
    // Reads the ports again. The port chosen stays chosen while it is listed; otherwise the
    // first port is.
    void refreshPortList();
    // 自动连接 (its button, F5): the ports are read again before a search starts, so that an
    // adapter plugged in since is searched too. While a search runs it stops it.
    void autoConnect();
    // Empties the log (a double-click, 清空); the first panel offers Ctrl+Z to take it back.
    void clearLog();
    // Ctrl+Z after a clear, before the next line: the log as it was.
    void restoreLog();
    // A click on a grid cell puts its row into the renumbering fields.
    void chooseGridRow(int row);
    // The grid's and the log's menus: the floor table to and from a file, the log to a file.
    void exportFloorTable();
    void importFloorTable();
    void saveLog();
    // Opens the run curve's window (实时状态's menu, Ctrl+R), or brings it to the front.
    void openRunCurve();
    // 生成调试报告… (the grid's and 实时状态's menus, Ctrl+P): the form, the file, then the
    // configuration read again; the report is written once that read has ended.
    void generateReport();
    // The report's content from the session as it stands, with the read's outcome, and the
    // report written to `path` (PDF, or HTML for a name ending in .html); the first panel
    // names the file and the verdict.
    ReportContent reportContent(const ConfigurationReadBack& readBack) const;
    void writeReport(const QString& path, const ConfigurationReadBack& readBack);

    // SessionInputs: the fields as they stand.
    QString portName() const override;
    QStringList portNames() const override;
    QString baudRateText() const override;
    QString addressText() const override;
    QString newAddressText() const override;
    int newBaudIndex() const override;
    int detectionModeIndex() const override;
    int sensorTypeIndex() const override;
    QString totalFloorsText() const override;
    QString lowestFloorText() const override;
    QString highestFloorText() const override;
    QString layerText() const override;
    QString firstFloorText() const override;
    bool withFloorZero() const override;
    bool agrees(const QString& question) override;

  signals:
    // The report's form was answered or its folder chosen: the set-up to be kept.
    void reportSetupChanged();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildControls();
    void showSession();
    void wireEvents();
    void guarded(const std::function<void()>& handler);
    void showFloorTable(const FloorTable& floors);
    void appendLogLine(bool sent, const QByteArray& bytes);
    void endRestoreOffer();

    std::unique_ptr<Dialogs> dialogs_;
    QShortcut* restoreLogShortcut_ = nullptr;
    // What the first panel showed before a clear put its offer there.
    std::optional<QString> panelBeforeClear_;
};
