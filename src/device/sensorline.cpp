#include "device/sensorline.h"

#include "protocol/modbus.h"

#include <QDebug>
#include <QMetaObject>

Q_LOGGING_CATEGORY(lcLine, "fsc.line", QtWarningMsg)

namespace {

// The gap between two frames: 3.5 characters of 10 bits (start, 8 data bits, stop) ...
constexpr qint64 kGapBits = 35;
// ... and above 19200 baud a fixed 1.75 ms, which the line's millisecond timers round up to 2.
constexpr qint32 kFixedGapAbove = 19200;
constexpr int kFixedGapMs = 2;

QString hex(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

} // namespace

quint8 LineRequest::exceptionCode() const {
    return reply_.size() > 2 ? static_cast<quint8>(reply_.at(2)) : 0;
}

int SensorLine::InterFrameGapMs(qint32 rate) {
    if (rate <= 0) return 0;
    if (rate > kFixedGapAbove) return kFixedGapMs;
    return static_cast<int>((kGapBits * 1000 + rate - 1) / rate);
}

SensorLine::SensorLine(ByteChannel& channel, LineClock& clock, QObject* parent)
    : QObject(parent), channel_(channel), clock_(clock), deadline_(clock.timer(this)),
      silence_(clock.timer(this)), gap_(clock.timer(this)) {
    deadline_->setSingleShot(true);
    silence_->setSingleShot(true);
    silence_->setInterval(kChunkSilenceMs);
    gap_->setSingleShot(true);
    connect(deadline_, &LineTimer::timeout, this, &SensorLine::deadlinePassed);
    connect(silence_, &LineTimer::timeout, this, &SensorLine::silence);
    connect(gap_, &LineTimer::timeout, this, &SensorLine::sendNext);
    connect(&channel_, &ByteChannel::bytesArrived, this, &SensorLine::arrived);
    connect(&channel_, &ByteChannel::lineFault, this, [this] {
        qCDebug(lcLine) << "line fault: port closed";
        endAll();
        emit lineFault();
    });
}

SensorLine::~SensorLine() {
    // Nothing is reported while the owner goes: its clients may be going too. The requests go
    // with it, as its children.
    blockSignals(true);
    channel_.close();
}

// ---- The port ------------------------------------------------------------------------------

void SensorLine::open(const QString& name, qint32 rate) {
    close();
    portName_ = name;
    channel_.open(name, rate);
    reader_.reopen();
    freeAt_ = clock_.now() + kWriterStartMs;
    qCDebug(lcLine).noquote() << "opened" << name << "at" << rate;
}

void SensorLine::close() {
    channel_.close();
    endAll();
}

// The port is closed: what arrived before is heard all the same, then every request ends.
void SensorLine::endAll() {
    handle(reader_.endChunk(), true);
    silence_->stop();
    dropAll();
}

bool SensorLine::setRate(qint32 rate) {
    const bool taken = channel_.setRate(rate);
    qCDebug(lcLine) << "rate" << rate << (taken ? "taken" : "refused by the driver");
    return taken;
}

void SensorLine::dropAll() {
    reader_.reopen();
    deadline_->stop();
    gap_->stop();
    const QList<Waiting> queue = std::exchange(queue_, {});
    LineRequest* const line = onLine_;
    onLine_ = nullptr;
    if (line && !line->isFinished()) finish(line, LineRequest::Outcome::Dropped);
    if (line) retire(line);
    for (const Waiting& w : queue)
        if (w.request) {
            finish(w.request, LineRequest::Outcome::Dropped);
            retire(w.request);
        }
}

// ---- Requests ------------------------------------------------------------------------------

SensorLine::Refusal SensorLine::refusal(Turn turn) const {
    if (!channel_.isOpen()) return Refusal::PortClosed;
    if (turn == Turn::Queue && queue_.size() >= kMaxQueued) return Refusal::QueueFull;
    return Refusal::None;
}

bool SensorLine::pending(SensorRequest::Purpose purpose) const {
    if (busy() && onLine_->request().purpose == purpose) return true;
    for (const Waiting& w : queue_)
        if (w.request && w.request->request().purpose == purpose) return true;
    return false;
}

LineRequest* SensorLine::submit(const SensorRequest& request, Options options) {
    auto* handle = new LineRequest(request, this);
    handle->read_ = options.read;
    handle->deadlineMs_ = options.deadlineMs;
    if (options.turn == Turn::Next)
        queue_.prepend({handle});
    else
        queue_.append({handle});
    // Every outcome is reported from the event loop, once the client holds the handle.
    if (!busy()) sendSoon();
    return handle;
}

void SensorLine::end(LineRequest* request, LineRequest::Outcome outcome) {
    if (!request || request->isFinished() || request != onLine_) return;
    deadline_->stop();
    if (outcome == LineRequest::Outcome::Answered) countReceived();
    finish(request, outcome);
    lineIsFree();
}

void SensorLine::withdraw(LineRequest* request) {
    for (qsizetype i = 0; i < queue_.size(); ++i) {
        if (queue_.at(i).request != request) continue;
        queue_.removeAt(i);
        finish(request, LineRequest::Outcome::Dropped);
        retire(request);
        return;
    }
}

void SensorLine::extendDeadline(LineRequest* request, int ms) {
    if (request && request == onLine_ && !request->isFinished()) deadline_->start(ms);
}

// The next request leaves once the gap after the last answer has passed.
void SensorLine::sendSoon() {
    const qint64 wait = freeAt_ - clock_.now();
    gap_->start(static_cast<int>(qMax<qint64>(wait, 0)));
}

void SensorLine::lineIsFree() {
    freeAt_ = clock_.now() + InterFrameGapMs(channel_.rate());
    if (!queue_.isEmpty()) sendSoon();
}

// One request on the line: the next goes only when the one before was answered, refused or
// past its deadline. A single write whose acknowledgement the line's unknown echo would leave
// in doubt waits behind a status read that settles it, again while the echo stays unknown.
void SensorLine::sendNext() {
    if (busy()) return;
    while (!queue_.isEmpty() && !queue_.first().request)
        queue_.removeFirst();
    if (queue_.isEmpty()) return;
    if (!channel_.isOpen()) {
        dropAll();
        return;
    }
    Waiting& next = queue_.first();
    const SensorRequest& request = next.request->request();
    if (reader_.echo() == LineEcho::Unknown && request.function == Fn::WriteSingle &&
        !request.isBroadcast() && next.settlingReads < kMaxSettlingReads) {
        ++next.settlingReads;
        auto* settling = new LineRequest(SensorRequest::StatusRead(request.address), this);
        settling->deadlineMs_ = kReplyDeadlineMs;
        qCDebug(lcLine) << "echo unknown: a status read settles it before the write";
        emit echoSettling(settling);
        transmit(settling);
        return;
    }
    LineRequest* const handle = queue_.takeFirst().request;
    transmit(handle);
}

void SensorLine::transmit(LineRequest* request) {
    LineRequest* const before = onLine_;
    const bool lateRefusalPossible = before && before->outcome() == LineRequest::Outcome::NoReply &&
                                     before->request().address == request->request().address &&
                                     before->request().function == request->request().function;
    // What the line brought before this request goes out is heard first, and may still answer
    // the request before.
    handle(reader_.send(request->request().frame, lateRefusalPossible, request->read_), true);
    onLine_ = request;
    if (before) retire(before);
    silence_->stop();
    if (!channel_.write(request->request().frame)) {
        // The port went away under the request: every request ends, from the event loop.
        qCDebug(lcLine) << "write refused: the port is gone";
        QMetaObject::invokeMethod(
            this, [this] { dropAll(); }, Qt::QueuedConnection);
        return;
    }
    request->sent_ = true;
    countSent();
    deadline_->start(request->deadlineMs_);
    qCDebug(lcLine).noquote() << "sent" << hex(request->request().frame);
    emit frameSent(request->request().frame);
}

void SensorLine::retire(LineRequest* request) {
    if (request) request->deleteLater();
}

// ---- What comes back -----------------------------------------------------------------------

void SensorLine::arrived(const QByteArray& bytes) {
    qCDebug(lcLine).noquote() << "heard" << hex(bytes);
    handle(reader_.arrive(bytes), false);
    if (onLine_ && !onLine_->read_ && !onLine_->isFinished()) {
        onLine_->heardBytes_ = reader_.heardBytes();
        emit onLine_->bytesHeard();
    }
    if (reader_.gathering())
        silence_->start();
    else
        silence_->stop();
}

void SensorLine::silence() {
    qCDebug(lcLine) << "silence: the chunk ends";
    handle(reader_.endChunk(), true);
}

void SensorLine::handle(const LineReader::Event& event, bool chunkEnd) {
    for (const QByteArray& line : event.logged)
        emit received(line);
    if (!event.answer || !onLine_) return;
    qCDebug(lcLine) << (chunkEnd ? "taken at the chunk's end" : "taken as it arrived");
    answer(onLine_, *event.answer);
}

void SensorLine::answer(LineRequest* request, const QByteArray& frame) {
    const bool refused = static_cast<quint8>(frame.at(1)) & Fn::ExceptionBit;
    qCDebug(lcLine).noquote() << (refused ? "refusal taken" : "answer taken") << hex(frame)
                              << "echo" << int(reader_.echo());
    request->reply_ = frame;
    countReceived();
    if (request->isFinished()) {
        // Past its deadline, before the next request went out.
        request->outcome_ =
            refused ? LineRequest::Outcome::Refused : LineRequest::Outcome::Answered;
        emit request->answeredLate();
        return;
    }
    deadline_->stop();
    finish(request, refused ? LineRequest::Outcome::Refused : LineRequest::Outcome::Answered);
    lineIsFree();
}

void SensorLine::deadlinePassed() {
    LineRequest* const request = onLine_;
    if (!request || request->isFinished()) return;
    reader_.deadlinePassed();
    request->heard_ = reader_.heard();
    qCDebug(lcLine) << "deadline passed, heard" << int(request->heard_.kind) << "echo"
                    << int(reader_.echo());
    finish(request, LineRequest::Outcome::NoReply);
    lineIsFree();
}

void SensorLine::finish(LineRequest* request, LineRequest::Outcome outcome) {
    request->outcome_ = outcome;
    emit request->finished();
}

void SensorLine::countSent() {
    ++sentCount_;
    emit sentCountChanged(sentCount_);
}

void SensorLine::countReceived() {
    ++receivedCount_;
    emit receivedCountChanged(receivedCount_);
}
