// Baud-rate discovery: the port reopened at each rate of the list in turn, once a second,
// with a broadcast query of the rate index; the reply that carries the index under test ends it.

#include "device/sensorsession.h"

#include "common/errors.h"
#include "protocol/exchange.h"
#include "protocol/modbus.h"
#include "protocol/replies.h"

#include <QThread>

namespace {
constexpr int kLastBaudIndex = 7; // the eighth rate of the list
// A real port's writer may refuse data in the first moments after opening.
constexpr int kWriterStartMs = 10;

QByteArray rateQuery() {
    return ReadRequest(0x00, Reg::BaudIndex, 1);
}
} // namespace

void SensorSession::showDiscovery(bool running) {
    state.discoveryRunning = running;
    emit discoveryRunningChanged(running);
}

// Reopens the port at the rate the list shows and sends the broadcast rate query.
void SensorSession::queryAtSelectedRate() {
    port_.setBaudRate(StrToInt(inputs_.baudRateText()));
    port_.portName = inputs_.portName();
    port_.open();
    emit portOpenChanged(true);
    QThread::msleep(kWriterStartMs);
    port_.write(rateQuery());
}

// The discovery's probes take the line for themselves: a chunk is searched for the broadcast
// answer carrying the rate under test, and anything else in it is only logged.
void SensorSession::discoveryChunk(const QByteArray& chunk) {
    const QByteArray query = rateQuery();
    for (qsizetype pos = 0; pos < chunk.size(); ++pos) {
        const QByteArray rest = chunk.sliced(pos);
        const std::optional<qsizetype> length = AnswerLength(query, rest);
        if (!length) continue;
        const ReplyFrame reply(rest.first(*length));
        if (reply.isBroadcastValue() && reply.broadcastValue() == state.baudScanIndex) {
            match(ReplyKind::BaudFound);
            baudFound();
            return;
        }
    }
}

void SensorSession::startBaudDiscovery() {
    // The technician takes the port over from a search.
    if (state.searchRunning) endSearch();
    showDiscovery(true);
    state.baudScanIndex = 0;
    emit discoveryRateChosen(0);
    port_.close();
    dropLine();
    emit portOpenChanged(false);
    try {
        queryAtSelectedRate();
    } catch (const AppError&) {
        // Without an open port no step will ever run; nothing may show a scan, nor the port
        // button an open port.
        showDiscovery(false);
        showPortButton(false);
        throw;
    }
    // A second click starts the scan over but must not delay the next step.
    if (!discoveryTimer_.isActive()) discoveryTimer_.start();
}

void SensorSession::discoveryStep() {
    if (!state.discoveryRunning) return;
    ++state.baudScanIndex;
    port_.close();
    dropLine();
    emit portOpenChanged(false);
    if (state.baudScanIndex > kLastBaudIndex) {
        emit portStatusShown(Texts::BaudNotFound);
        discoveryTimer_.stop();
        showDiscovery(false);
        // The scan leaves the port closed; the button must offer to open it.
        showPortButton(false);
        return;
    }
    emit discoveryRateChosen(state.baudScanIndex);
    queryAtSelectedRate();
}

void SensorSession::baudFound() {
    emit portStatusShown(Texts::BaudFound.arg(inputs_.baudRateText()));
    showDiscovery(false);
    showPortButton(true);
}
