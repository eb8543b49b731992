#pragma once

// The window "运行曲线": the run curve of the session's record, the check of the last run
// against the floor table, and the record's export. It stays open beside the main window.

#include "device/runcheck.h"

#include <QWidget>
#include <functional>

class Dialogs;
class QComboBox;
class QLabel;
class QPushButton;
class RunChart;
class SensorSession;

class RunCurveWindow : public QWidget {
    Q_OBJECT
  public:
    using Guard = std::function<void(const std::function<void()>&)>;

    // The time windows offered, in milliseconds (0: the whole record); the first is chosen.
    static const QList<qint64> kSpans;

    // `dialogs` and `folder` are the main window's: its boxes, and the folder last used for
    // run exports, which the main window remembers.
    RunCurveWindow(SensorSession& session, Dialogs*& dialogs, QString& folder, Guard guard,
                   QWidget* parent = nullptr);

    RunChart* chart = nullptr;
    QComboBox* spanCombo = nullptr;
    QPushButton* clearButton = nullptr;
    QPushButton* pngButton = nullptr;
    QPushButton* csvButton = nullptr;
    QLabel* checkLabel = nullptr;
    QLabel* countLabel = nullptr;

    const RunCheck& check() const { return check_; }

    // The handlers; events reach them through the guard.
    void exportPng();
    void exportCsv();
    void clearRecord();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void recordChanged();
    void tableChanged();
    void recheck();
    void showCount();
    QString savePath(const QString& title, const QString& filter, const QString& name);

    SensorSession& session_;
    Dialogs*& dialogs_;
    QString& folder_;
    Guard guard_;
    RunCheck check_;
    // Hidden, the window only notes that it is behind; showing it catches up.
    bool stale_ = true;
    std::optional<int> lastFloor_;
};
