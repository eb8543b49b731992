#pragma once

// The window "运行曲线": the run curve of the session's record, the polling interval while it is
// open, the check of the newest run against the floor table, every run of the record in a
// list, and the record's export. It stays open beside the main window.

#include "device/runcheck.h"

#include <QImage>
#include <QWidget>
#include <functional>

class Dialogs;
class QComboBox;
class QLabel;
class QPushButton;
class QTreeView;
class RunChart;
class RunListModel;
class SensorSession;

class RunCurveWindow : public QWidget {
    Q_OBJECT
  public:
    using Guard = std::function<void(const std::function<void()>&)>;

    // The time windows offered, in milliseconds (0: the whole record); the first is chosen.
    static const QList<qint64> kSpans;

    // `dialogs` and `folder` are the main window's: its boxes, and the folder last used for
    // run exports, which the main window remembers; so is `pollMs`, the interval chosen here
    // (one of kRunPollIntervalsMs; anything else is taken as the first).
    RunCurveWindow(SensorSession& session, Dialogs*& dialogs, QString& folder, int& pollMs,
                   Guard guard, QWidget* parent = nullptr);

    RunChart* chart = nullptr;
    QComboBox* spanCombo = nullptr;
    QComboBox* pollCombo = nullptr;
    QPushButton* clearButton = nullptr;
    QPushButton* pngButton = nullptr;
    QPushButton* csvButton = nullptr;
    QLabel* checkLabel = nullptr;
    QLabel* countLabel = nullptr;
    // Every run of the record, oldest first, and their count.
    QTreeView* runList = nullptr;
    QLabel* runsLabel = nullptr;

    // The newest run's check, and every run's.
    const RunCheck& check() const { return check_; }
    const QList<RunCheck>& runs() const;
    // What the PNG shows: the chart, with the verdicts of the runs it shows and the count of
    // runs below it.
    QImage picture() const;
    QStringList captionLines() const;

    // The handlers; events reach them through the guard.
    void exportPng();
    void exportCsv();
    void clearRecord();
    // Shows the time window at `index` of the spans, following the newest readings: no run is
    // shown or chosen in the list any more.
    void followNewest(int index);

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void recordChanged();
    void tableChanged();
    void recheck(bool whole);
    void countRuns();
    void showCount();
    void choosePollInterval(int index);
    QList<const RunCheck*> runsShown() const;
    QString savePath(const QString& title, const QString& filter, const QString& name);

    SensorSession& session_;
    Dialogs*& dialogs_;
    QString& folder_;
    int& pollMs_;
    Guard guard_;
    RunCheck check_;
    RunListModel* runModel_ = nullptr; // the runs, listed
    // Hidden, the window only notes that it is behind; showing it catches up.
    bool stale_ = true;
    std::optional<int> lastFloor_;
    qint64 checkedAdded_ = 0; // record.added() at the last check
};
