#pragma once

// The upload of the floor table as a client of the line: the total first, then the table in
// blocks of at most ten layers, each sent when the one before is acknowledged, all to the
// address the upload started with. Its own next step goes ahead of the clicks waiting for the
// line, so an upload under way is never stopped by the queue's bound.

#include "device/sensorline.h"
#include "device/sessionstate.h"

#include <QObject>
#include <QPointer>
#include <optional>

class FloorUploader : public QObject {
    Q_OBJECT
  public:
    explicit FloorUploader(SensorLine& line, QObject* parent = nullptr);

    // The line must take a click's request. Each gives up the write under way first.
    // The total alone.
    void writeTotal(quint8 address, int total);
    // The total, then `floors` (as many layers as the total).
    void upload(quint8 address, const FloorTable& floors);
    // Gives up the write under way: a step still waiting is withdrawn, and a late answer of
    // one sent starts nothing.
    void abandon();

    const FloorUpload& state() const { return state_; }

  signals:
    // The first panel's text for a step's outcome.
    void shown(const QString& text);
    // An upload of the table ended: acknowledged to its end, or stopped where it stands.
    void ended(const ConfirmedUpload& upload);

  private:
    void submit(const SensorRequest& request, SensorLine::Turn turn);
    void stepEnded(LineRequest* request, int run);
    void stepAnswered(LineRequest* request);
    void sendNextBlock();
    void report();

    SensorLine& line_;
    FloorUpload state_;
    QPointer<LineRequest> step_;
};
