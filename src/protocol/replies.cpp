/*
 * Picks sensor values out of a reply frame by fixed byte position and turns raw floor and state
 * bytes into what is displayed.
 */
#include "protocol/replies.h"

#include "common/showntexts.h"
#include "protocol/modbus.h"

namespace {
constexpr int kLargestPositiveFloor = 100;
} // namespace

bool ReplyFrame::isBroadcastValue() const {
    // The size test comes first, so that the later reads stay within the frame.
    return frame_.size() >= 5 && address() == 0x00 && function() == Fn::Read &&
           dataBytes() == 0x02 && at(3) == 0x00;
}

SensorConfiguration ReadConfiguration(const ReplyFrame& reply) {
    const QByteArray& b = reply.bytes();
    const auto byte = [&b](int i) { return static_cast<quint8>(b.at(i)); };
    return {byte(3) * 256 + byte(4), byte(6), byte(8)};
}

SensorStatus ReadStatus(const ReplyFrame& reply) {
    const QByteArray& b = reply.bytes();
    return {static_cast<quint8>(b.at(4)), static_cast<quint8>(b.at(6))};
}

int DisplayedFloor(quint8 byte) {
    // 100 stays 100, but 101 becomes -155 and 255 becomes -1.
    return byte <= kLargestPositiveFloor ? byte : byte - 256;
}

QString RunningStateText(quint8 byte) {
    switch (byte) {
    case 0:
        return Texts::Stopped;
    case 1:
        return Texts::GoingUp;
    case 2:
        return Texts::GoingDown;
    default:
        return QStringLiteral("XX");
    }
}
