// A configuration read whose end is reported to its caller: the commissioning report reads the
// sensor's configuration again before it is written, and has to learn how that read ended.

#include "device/sensorsession.h"

#include "common/errors.h"
#include "protocol/modbus.h"

#include <QTimer>

namespace {
constexpr int kConfigurationRegisters = 3; // total floors, mode, type
} // namespace

void SensorSession::readConfigurationThen(std::function<void(const ConfigurationReadBack&)> done) {
    stopPolling();
    const int ticket = ++lastReadBack_;
    readBacks_.insert(ticket, std::move(done));
    // The read that cannot go out says why in the first panel: that text is the answer.
    QString said;
    const QMetaObject::Connection listening =
        connect(this, &SensorSession::outcomeShown, this, [&said](const QString& t) { said = t; });
    std::optional<quint8> address;
    try {
        address = requestAddress(true);
    } catch (const AppError& e) {
        disconnect(listening);
        readBackEnded(ticket, {false, {}, e.text()});
        throw;
    }
    disconnect(listening);
    if (!address) {
        readBackEnded(ticket, {false, {}, said.isEmpty() ? Texts::ReportNoAddress : said});
        return;
    }
    queue_.append({ReadRequest(*address, Reg::TotalFloors, kConfigurationRegisters), true,
                   state.upload.run, ticket});
    sendNext();
}

void SensorSession::readBackEnded(int ticket, const ConfigurationReadBack& outcome) {
    auto done = readBacks_.take(ticket);
    if (!done) return;
    // From the event loop: the caller never runs inside the session's own handling of a reply.
    QTimer::singleShot(
        0, this, [this, done = std::move(done), outcome] { guarded([&] { done(outcome); }); });
}

void SensorSession::readBacksDropped(const QString& why) {
    for (const int ticket : readBacks_.keys())
        readBackEnded(ticket, {false, {}, why});
}
