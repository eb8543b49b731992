#include "commands/dispatcher.h"

#include "app/form.h"
#include "app/trafficlog.h"
#include "app/widgets/indicator.h"
#include "app/widgets/statuspanels.h"
#include "commands/requests.h"
#include "common/errors.h"
#include "protocol/hexcodec.h"
#include "protocol/modbus.h"
#include "serial/commport.h"

#include <QLineEdit>

namespace {

constexpr quint8 kConfigurationBytes = 6; // registers 0x0000-0x0002
constexpr quint8 kStatusBytes = 4;        // registers 0x0003-0x0004

quint8 byteAt(const QByteArray& b, qsizetype i) {
    return static_cast<quint8>(b.at(i));
}

bool isBroadcastReply(const QByteArray& b) {
    return b.size() >= 5 && byteAt(b, 0) == 0x00 && byteAt(b, 1) == Fn::Read &&
           byteAt(b, 2) == 0x02 && byteAt(b, 3) == 0x00;
}

void count(Form& f) {
    ++f.state.ReplyCount;
    f.receivedCountEdit->setText(QString::number(f.state.ReplyCount));
}

void run(const std::function<void(Form&)>& effect, Form& f) {
    if (effect) effect(f);
}

void run(const std::function<void(Form&, const QByteArray&)>& effect, Form& f,
         const QByteArray& reply) {
    if (effect) effect(f, reply);
}

// Handles one valid reply frame against the request pending at this moment.
void dispatch(Form& f, const ReplyEffects& fx, const QByteArray& reply) {
    if (f.state.DiscoveryRunning) {
        if (isBroadcastReply(reply) && byteAt(reply, 4) == f.state.BaudScanIndex)
            run(fx.baudFound, f);
    } else if (isBroadcastReply(reply) && fx.deviceAddress) {
        fx.deviceAddress(f, byteAt(reply, 4));
    }

    if (!f.state.PendingRegister) return;
    // The address the requests go to; a field that names none matches no reply.
    if (!AddressMatches(f.addressEdit->text(), byteAt(reply, 0))) return;

    const quint8 function = byteAt(reply, 1);
    // Exception replies and other functions are neither counted nor reported.
    if (function != Fn::Read && function != Fn::WriteMultiple && function != Fn::WriteSingle)
        return;
    count(f);
    const int p = *f.state.PendingRegister;

    if (function == Fn::Read) {
        const quint8 dataBytes = byteAt(reply, 2);
        // Only the status read asks for two registers, so its reply is known by its size even
        // when a command sent right after it has become the pending request.
        if (dataBytes == kStatusBytes &&
            (p == Reg::RunningState || f.state.StatusReadOutstanding)) {
            f.state.StatusReadOutstanding = false;
            run(fx.status, f, reply);
            return;
        }
        // A reply is applied only when its size is that of the reply the register awaits, so a
        // late status reply is never read as the configuration.
        if (p >= Reg::TotalFloors && p <= Reg::SensorType && dataBytes != kConfigurationBytes)
            return;
        switch (p) {
        case Reg::TotalFloors:
            run(fx.configuration, f, reply);
            break;
        case Reg::DetectionMode:
            run(fx.modeRead, f, reply);
            break;
        case Reg::SensorType:
            run(fx.typeRead, f, reply);
            break;
        default:
            break;
        }
        return;
    }

    // Acknowledgements echo the register they wrote.
    if (p != byteAt(reply, 3)) return;
    if (function == Fn::WriteMultiple) {
        run(fx.blockAcknowledged, f);
        return;
    }
    switch (p) {
    case Reg::TotalFloors:
        run(fx.totalAcknowledged, f);
        break;
    case Reg::DetectionMode:
        run(fx.modeAcknowledged, f);
        break;
    case Reg::SensorType:
        run(fx.typeAcknowledged, f);
        break;
    default:
        break;
    }
}

} // namespace

void handleReply(Form& f, const ReplyEffects& effects, const char* buffer, quint16 length) {
    try {
        f.statusPanels->setPanelText(0, QStringLiteral(" "));
        const QByteArray chunk(buffer, length);
        logChunk(f, chunk);
        const ChunkReading reading =
            ReadChunk(chunk, f.port->takeEchoCandidates(), f.port->echoing());
        if (reading.echoSeen) f.port->setEchoing();
        // Each frame is matched against the request pending when its turn comes: an effect
        // that sends the next request makes that one pending for the frames after it.
        for (const QByteArray& reply : reading.replies)
            dispatch(f, effects, reply);
        if (reading.invalidRest) f.statusPanels->setPanelText(0, kReceiveError);
    } catch (...) {
        // Whatever went wrong while a reply was handled, the technician sees one text for it.
        f.statusPanels->setPanelText(0, kReceiveError);
    }
}
