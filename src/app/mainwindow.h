#pragma once

#include "app/form.h"
#include "commands/dispatcher.h"

#include <QWidget>
#include <memory>

// The one window of the tool. It builds the controls at their fixed places, owns the shared
// state, and wires every event through the error guard to its handler in the subsystems.
class MainWindow : public QWidget, public Form {
    Q_OBJECT
  public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Replaces where modal boxes go (tests record them instead of blocking).
    void setDialogs(std::unique_ptr<Dialogs> dialogs);
    const ReplyEffects& replyEffects() const { return effects_; }

    // Event handlers, by control and event. Called directly they let errors through, as a
    // handler invoked by another handler does; events reach them through the error guard.
    void onCreated();
    void refreshPortList();
    void choosePort() {}
    void togglePort();
    void clearLog();
    void receiveChunk(const QByteArray& chunk);
    void queryAddress();
    void writeNewAddress();
    void writeNewBaudRate();
    void startBaudDiscovery();
    void discoveryStep();
    void writeDetectionMode();
    void writeSensorType();
    void readConfiguration();
    void pollOnce();
    void startPolling();
    void stopPolling();
    void pollTick();
    void generateFloorTable();
    void renumberFromLayer();
    void chooseGridRow(int ARow, int ACol);
    void writeTotalFloors();
    void uploadFloorTable();
    void writeTotalBeforeTable();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildControls();
    void wireEvents();
    void onEvent(void (MainWindow::*handler)());

    std::unique_ptr<Dialogs> dialogs_;
    ReplyEffects effects_;
};

// The reply effects of every feature, as the window hands them to the dispatcher.
ReplyEffects MakeReplyEffects();
