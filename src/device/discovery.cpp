#include "device/discovery.h"

#include "protocol/exchange.h"
#include "protocol/modbus.h"
#include "protocol/replies.h"

#include <iterator>

namespace {
constexpr int kLastBaudIndex = int(std::size(kSensorRates)) - 1;
} // namespace

BaudDiscovery::BaudDiscovery(SensorLine& line, QObject* parent)
    : QObject(parent), line_(line), timer_(line.clock().timer(this)) {
    timer_->setInterval(kStepMs);
    connect(timer_, &LineTimer::timeout, this, [this] {
        if (guard_)
            guard_([this] { step(); });
        else
            step();
    });
}

void BaudDiscovery::start(const QString& port) {
    port_ = port;
    index_ = 0;
    running_ = true;
    emit rateChosen(0);
    try {
        probe();
    } catch (...) {
        // Without an open port no step will ever run.
        running_ = false;
        throw;
    }
    // A second click starts the scan over but must not delay the next step.
    if (!timer_->isActive()) timer_->start();
}

void BaudDiscovery::stop() {
    running_ = false;
    timer_->stop();
}

void BaudDiscovery::step() {
    if (!running_) return;
    ++index_;
    if (index_ > kLastBaudIndex) {
        line_.close();
        stop();
        emit notFound();
        return;
    }
    emit rateChosen(index_);
    probe();
}

// Opens the port at the rate under test and sends the broadcast rate query. The line lets the
// query go once the port's writer is ready; it waits a step for the answer.
void BaudDiscovery::probe() {
    line_.open(port_, kSensorRates[index_]);
    LineRequest* query = line_.submit(SensorRequest::RateProbe(),
                                      {SensorLine::Turn::Queue, 2 * kStepMs, /*read=*/false});
    probe_ = query;
    connect(query, &LineRequest::bytesHeard, this, &BaudDiscovery::heard);
}

// The answer carrying the index under test, wherever it stands in what was heard; any other
// byte is the line's.
void BaudDiscovery::heard() {
    if (!running_ || !probe_) return;
    const QByteArray bytes = probe_->heardBytes();
    const QByteArray query = probe_->request().frame;
    for (qsizetype pos = 0; pos < bytes.size(); ++pos) {
        const std::optional<qsizetype> length =
            AnswerLength(query, QByteArrayView(bytes).sliced(pos));
        if (!length) continue;
        const ReplyFrame reply(bytes.sliced(pos, *length));
        if (reply.isBroadcastValue() && reply.broadcastValue() == index_) {
            line_.end(probe_, LineRequest::Outcome::Answered);
            stop();
            emit found(kSensorRates[index_]);
            return;
        }
    }
}
