#include "device/sensorsearch.h"

#include "common/errors.h"
#include "protocol/exchange.h"
#include "protocol/modbus.h"

#include <iterator>
#include <utility>

namespace {

constexpr qint32 kUsualRate = 9600;
// Bits per byte on the line: start, 8 data, stop.
constexpr qint64 kBitsPerByte = 10;

// Whether the bytes are nothing but copies of the query: the line's echo.
bool onlyEcho(const QByteArray& query, QByteArrayView heard) {
    while (heard.startsWith(query))
        heard = heard.sliced(query.size());
    return heard.isEmpty();
}

} // namespace

const QList<qint32> SensorSearch::kRates(std::begin(kSensorRates), std::end(kSensorRates));

int SensorSearch::FirstByteWaitMs(qint32 rate) {
    const qint64 bits = (SensorRequest::SearchProbe().frame.size() + 1) * kBitsPerByte;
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

SensorSearch::SensorSearch(SensorLine& line, QObject* parent)
    : QObject(parent), line_(line), wait_(line.clock().timer(this)) {
    wait_->setSingleShot(true);
    connect(wait_, &LineTimer::timeout, this, &SensorSearch::waitPassed);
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
    releaseProbe();
    if (running_) line_.close();
    running_ = false;
}

// Opens the port of the next probe at its rate and sends the query. A port that does not open
// is passed over in both passes, with its reason kept for the end.
LineRequest* SensorSearch::releaseProbe() {
    wait_->stop();
    if (probe_) probe_->disconnect(this);
    return std::exchange(probe_, nullptr);
}

void SensorSearch::next() {
    releaseProbe();
    line_.close();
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
            line_.open(a.port, a.rate);
        } catch (const PortError& e) {
            failedPorts_ << a.port;
            report_.skipped.append({a.port, e.reason().isEmpty() ? e.text() : e.reason()});
            continue;
        }
        if (!report_.portsTried.contains(a.port)) report_.portsTried << a.port;
        break;
    }
    // The line's own deadline is only the last resort: the search judges the probe itself.
    probeWaitMs_ = slow_ ? kSlowWaitMs : FirstByteWaitMs(order_.at(index_).rate);
    LineRequest* probe = line_.submit(
        SensorRequest::SearchProbe(),
        {SensorLine::Turn::Queue, SensorLine::kWriterStartMs + probeWaitMs_ + kLongestHearingMs,
         /*read=*/false});
    probe_ = probe;
    connect(probe, &LineRequest::bytesHeard, this, &SensorSearch::heard);
    sentAt_ = line_.clock().now() + SensorLine::kWriterStartMs;
    firstByteAt_ = -1;
    answered_ = false;
    wait_->start(SensorLine::kWriterStartMs + probeWaitMs_);
}

// What the probe heard so far. One clean answer is kept listening for a second. Bytes that
// name no single sensor around an answer end the probe; without one they may still be an answer
// arriving, so they get the silence that ends a chunk before they are judged. The line's echo
// of the query leaves the answer the probe's own time to come.
void SensorSearch::heard() {
    if (!running_ || !probe_) return;
    const qint64 now = line_.clock().now();
    if (firstByteAt_ < 0) firstByteAt_ = now;
    const ProbeAnswer heard = ReadProbeAnswer(probe_->request().frame, probe_->heardBytes());
    if (heard.kind == ProbeAnswer::Kind::Found) {
        if (!answered_) {
            answered_ = true;
            wait_->start(kSecondAnswerMs);
        }
        return;
    }
    if (heard.kind == ProbeAnswer::Kind::Unreadable && answered_) {
        // A second answer, or more junk than an idle line makes around the first: more than
        // one device answers, or another master talks. Not a find, and not worth more time.
        report_.unreadable << order_.at(index_);
        next();
        return;
    }
    const qint64 probeEnd = sentAt_ + probeWaitMs_;
    qint64 until = probeEnd;
    if (!onlyEcho(probe_->request().frame, probe_->heardBytes()))
        until = qMax(probeEnd,
                     qMin(now + SensorLine::kChunkSilenceMs, firstByteAt_ + kLongestHearingMs));
    wait_->start(static_cast<int>(qMax<qint64>(until - now, 0)));
}

// The probe's time, or the silence after its bytes, has passed: what it heard is final.
void SensorSearch::waitPassed() {
    if (!running_) return;
    // A probe that the line dropped (its port failed) has nothing more to hear.
    const ProbeAnswer heard =
        probe_ ? ReadProbeAnswer(probe_->request().frame, probe_->heardBytes()) : ProbeAnswer{};
    if (heard.kind == ProbeAnswer::Kind::Found) {
        const Attempt a = order_.at(index_);
        line_.end(releaseProbe(), LineRequest::Outcome::Answered);
        running_ = false;
        emit found(a.port, a.rate, heard.address);
        return;
    }
    // Bytes that name no single sensor, or that never fell silent, are no answer.
    if (heard.kind == ProbeAnswer::Kind::Unreadable ||
        (firstByteAt_ >= 0 && line_.clock().now() - firstByteAt_ >= kLongestHearingMs))
        report_.unreadable << order_.at(index_);
    next();
}

void SensorSearch::finish() {
    line_.close();
    running_ = false;
    emit notFound(report_);
}
