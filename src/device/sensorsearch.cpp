#include "device/sensorsearch.h"

#include "common/errors.h"
#include "protocol/exchange.h"
#include "protocol/modbus.h"

#include <iterator>

namespace {

constexpr qint32 kUsualRate = 9600;
// Bits per byte on the line: start, 8 data, stop.
constexpr qint64 kBitsPerByte = 10;

} // namespace

const QList<qint32> SensorSearch::kRates(std::begin(kSensorRates), std::end(kSensorRates));

QByteArray SensorSearch::Query() {
    return ReadRequest(0x00, Reg::DeviceAddress, 1);
}

int SensorSearch::FirstByteWaitMs(qint32 rate) {
    const qint64 bits = (Query().size() + 1) * kBitsPerByte;
    const qint64 lineMs = (bits * 1000 + qMax(rate, 1) - 1) / qMax(rate, 1);
    return static_cast<int>(lineMs) + kTurnaroundAllowanceMs;
}

QList<SensorSearch::Attempt> SensorSearch::Order(const QStringList& ports,
                                                 const QString& chosenPort,
                                                 const QList<qint32>& rates, qint32 chosenRate) {
    QStringList portOrder;
    if (ports.contains(chosenPort)) portOrder << chosenPort;
    for (const QString& p : ports)
        if (!portOrder.contains(p)) portOrder << p;
    QList<qint32> rateOrder;
    if (rates.contains(chosenRate)) rateOrder << chosenRate;
    if (rates.contains(kUsualRate) && !rateOrder.contains(kUsualRate)) rateOrder << kUsualRate;
    for (const qint32 r : rates)
        if (!rateOrder.contains(r)) rateOrder << r;
    QList<Attempt> order;
    for (const QString& p : portOrder)
        for (const qint32 r : rateOrder)
            order.append({p, r});
    return order;
}

SensorSearch::SensorSearch(CommPort& port, QObject* parent)
    : QObject(parent), port_(port), writerStart_(this), wait_(this) {
    writerStart_.setSingleShot(true);
    writerStart_.setInterval(kWriterStartMs);
    wait_.setSingleShot(true);
    // A coarse timer may fire 5 % early: a probe must never end before its wait.
    wait_.setTimerType(Qt::PreciseTimer);
    connect(&writerStart_, &QTimer::timeout, this, &SensorSearch::sendQuery);
    connect(&wait_, &QTimer::timeout, this, &SensorSearch::firstByteWaitPassed);
    connect(&port_, &CommPort::chunkStarted, this, &SensorSearch::chunkStarted);
}

void SensorSearch::start(const QList<Attempt>& order) {
    stop();
    order_ = order;
    index_ = -1;
    slow_ = false;
    running_ = true;
    failedPorts_.clear();
    report_ = {};
    next();
}

void SensorSearch::stop() {
    writerStart_.stop();
    wait_.stop();
    hearing_ = false;
    if (running_) port_.close();
    running_ = false;
}

// Opens the port of the next probe at its rate. A port that does not open is passed over in
// both passes, with its reason kept for the end.
void SensorSearch::next() {
    port_.close();
    hearing_ = false;
    for (;;) {
        ++index_;
        if (index_ >= order_.size()) {
            if (slow_) {
                finish();
                return;
            }
            // Nothing answered at once: each probe again, with the full second.
            slow_ = true;
            index_ = 0;
        }
        const Attempt& a = order_.at(index_);
        if (failedPorts_.contains(a.port)) continue;
        emit trying(a.port, a.rate, index_ + (slow_ ? order_.size() : 0), 2 * order_.size(), slow_);
        // A handler of `trying` may have stopped the search.
        if (!running_) return;
        try {
            port_.portName = a.port;
            port_.setBaudRate(a.rate);
            port_.open();
        } catch (const PortError& e) {
            failedPorts_ << a.port;
            report_.skipped.append({a.port, e.reason().isEmpty() ? e.text() : e.reason()});
            continue;
        }
        if (!report_.portsTried.contains(a.port)) report_.portsTried << a.port;
        writerStart_.start();
        return;
    }
}

void SensorSearch::sendQuery() {
    if (!running_) return;
    port_.write(Query());
    const qint32 rate = order_.at(index_).rate;
    probeWaitMs_ = slow_ ? kSlowWaitMs : FirstByteWaitMs(rate);
    probeClock_.start();
    wait_.start(probeWaitMs_);
}

// No byte in the probe's time: nothing answers here.
void SensorSearch::firstByteWaitPassed() {
    if (!running_) return;
    if (hearing_) {
        // Bytes that never fall silent are no answer.
        report_.unreadable << order_.at(index_);
    }
    next();
}

// Something is talking: the probe now waits for the end of the chunk, however long the first
// byte's wait was.
void SensorSearch::chunkStarted() {
    if (!running_ || hearing_ || writerStart_.isActive()) return;
    hearing_ = true;
    // The longest honest chunk is a reply at 1200 baud, followed by the silence that ends it;
    // anything longer is noise.
    wait_.start(kSlowWaitMs + CommPort::kChunkSilenceMs);
}

void SensorSearch::receiveChunk(const QByteArray& chunk) {
    if (!running_ || index_ < 0 || writerStart_.isActive()) return;
    const ProbeAnswer heard = ReadProbeAnswer(Query(), chunk);
    if (heard.kind == ProbeAnswer::Kind::Found) {
        const Attempt a = order_.at(index_);
        wait_.stop();
        running_ = false;
        hearing_ = false;
        emit found(a.port, a.rate, heard.address);
        return;
    }
    if (heard.kind == ProbeAnswer::Kind::Unreadable) {
        // Two answers, or bytes where one was due: more than one device answers, or another
        // master talks. Not a find, and not worth the rest of this probe.
        report_.unreadable << order_.at(index_);
        next();
        return;
    }
    // The echo or a stray byte: the answer may still come in the probe's time.
    hearing_ = false;
    const qint64 left = probeWaitMs_ - probeClock_.elapsed();
    if (left <= 0) {
        next();
        return;
    }
    wait_.start(static_cast<int>(left));
}

void SensorSearch::finish() {
    port_.close();
    running_ = false;
    emit notFound(report_);
}
