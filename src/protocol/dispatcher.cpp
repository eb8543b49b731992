/*
 * Checks a received chunk for a valid Modbus frame and turns it into calls on ReplyEffects.
 * HandleReply logs the chunk and passes it to dispatch, which first offers broadcast replies to
 * the baud-rate or address effect, then matches the reply against the address in Edit3 and the
 * pending register in Edit_CMD. A read reply does not name its register, so Edit_CMD must still
 * hold the one that was asked for when the reply arrives.
 */
#include "protocol/dispatcher.h"

#include "app/errors.h"
#include "app/form.h"
#include "app/widgets/tshape.h"
#include "app/widgets/tstatusbar.h"
#include "protocol/hexcodec.h"
#include "protocol/requests.h"
#include "serial/trafficlog.h"

#include <QLineEdit>

namespace {

constexpr quint8 kRead = 0x03;
constexpr quint8 kWriteSingle = 0x06;
constexpr quint8 kWriteMultiple = 0x10;
constexpr quint8 kExceptionBit = 0x80;
constexpr quint8 kConfigurationBytes = 6; // registers 0x0000-0x0002
constexpr quint8 kStatusBytes = 4;        // registers 0x0003-0x0004

quint8 byteAt(const QByteArray& b, qsizetype i) {
    return static_cast<quint8>(b.at(i));
}

// Matches a read reply from address 0 with two data bytes, the high one zero; the value is then
// byte 4, so 00 03 02 00 05 carries 5.
bool isBroadcastReply(const QByteArray& b) {
    return b.size() >= 5 && byteAt(b, 0) == 0x00 && byteAt(b, 1) == kRead && byteAt(b, 2) == 0x02 &&
           byteAt(b, 3) == 0x00;
}

void count(Form& f) {
    ++f.state.ReplyCount;
    f.Edit76->setText(QString::number(f.state.ReplyCount));
}

// Calling an empty std::function throws, which HandleReply would show as a receive error.
void run(const std::function<void(Form&)>& effect, Form& f) {
    if (effect) effect(f);
}

void run(const std::function<void(Form&, const QByteArray&)>& effect, Form& f,
         const QByteArray& reply) {
    if (effect) effect(f, reply);
}

void dispatch(Form& f, const ReplyEffects& fx, const QByteArray& reply) {
    // The fixed indexes below rely on this check: the shortest valid frame has five bytes, so
    // bytes 0 to 4 exist.
    if (!HasValidFrame(reply)) {
        f.StatusBar1->setPanelText(0, kReceiveError);
        return;
    }

    // The lime brush is the flag for a running discovery. While it is set, a broadcast reply with
    // another index is ignored and never taken for the device address.
    if (f.Shape_baut->brushColor() == clLime) {
        if (isBroadcastReply(reply) && byteAt(reply, 4) == f.state.BaudScanIndex)
            run(fx.baudFound, f);
    } else if (isBroadcastReply(reply) && fx.deviceAddress) {
        fx.deviceAddress(f, byteAt(reply, 4));
    }

    if (f.Edit_CMD->text().isEmpty()) return;
    // The same address the requests go to: blanks removed, either case.
    const QString address = f.Edit3->text().remove(QLatin1Char(' '));
    if (QString::compare(IntToHex(byteAt(reply, 0), 2), address, Qt::CaseInsensitive) != 0) return;

    const quint8 function = byteAt(reply, 1);
    // Exception replies and other functions are neither counted nor reported.
    if (function != kRead && function != kWriteMultiple && function != kWriteSingle) return;
    // Counted before the size and register checks, so a reply dropped by those still raises the
    // count.
    count(f);
    const int p = StrToInt(QLatin1Char('$') + f.Edit_CMD->text());

    if (function == kRead) {
        const quint8 dataBytes = byteAt(reply, 2);
        // A reply is applied only when its size is that of the reply the register awaits, so a
        // late status reply is never read as the configuration.
        if (p >= Reg::TotalFloors && p <= Reg::SensorType && dataBytes != kConfigurationBytes)
            return;
        if (p == Reg::RunningState && dataBytes != kStatusBytes) return;
        // Registers 0 to 2 get replies of the same size, so the pending register alone decides
        // which effect reads the bytes.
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
        case Reg::RunningState:
            run(fx.status, f, reply);
            break;
        default:
            break;
        }
        return;
    }

    // Acknowledgements echo the register they wrote.
    if (p != byteAt(reply, 3)) return;
    // The effect gets no reply bytes, so it has to know by itself which block was acknowledged.
    if (function == kWriteMultiple) {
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

std::optional<qsizetype> ExpectedFrameLength(const QByteArray& chunk) {
    if (chunk.size() < 2) return std::nullopt;
    const quint8 function = byteAt(chunk, 1);
    // Tested first, as the exception bit changes the function code: a refused read comes back as
    // 83.
    if (function & kExceptionBit) return 5;
    if (function == kWriteSingle || function == kWriteMultiple) return 8;
    if (function == kRead) {
        if (chunk.size() < 3) return std::nullopt;
        // Address, function, byte count and two CRC bytes surround the data: 6 data bytes make a
        // frame of 11.
        return 5 + byteAt(chunk, 2);
    }
    return std::nullopt;
}

bool HasValidFrame(const QByteArray& chunk) {
    const std::optional<qsizetype> length = ExpectedFrameLength(chunk);
    // Bytes behind the frame are tolerated; a chunk that ends inside it is not.
    if (!length || chunk.size() < *length) return false;
    const QByteArray body = chunk.left(*length - 2);
    const quint16 crc = CRC16(kCrcSeed, body);
    // The CRC travels low byte first: 0x1234 arrives as 34 12.
    return byteAt(chunk, *length - 2) == (crc & 0xFF) && byteAt(chunk, *length - 1) == (crc >> 8);
}

void HandleReply(Form& f, const ReplyEffects& effects, const char* buffer, quint16 length) {
    try {
        f.StatusBar1->setPanelText(0, QStringLiteral(" "));
        const QByteArray reply(buffer, length);
        // Logged before the frame check, so a damaged chunk is logged as well.
        MSG_RC_LST(f, reply);
        dispatch(f, effects, reply);
    } catch (...) {
        // Whatever went wrong while a reply was handled, the technician sees one text for it.
        f.StatusBar1->setPanelText(0, kReceiveError);
    }
}
