#include "protocol/replies.h"

#include "protocol/modbus.h"

namespace {
constexpr int kLargestPositiveFloor = 100;
} // namespace

bool ReplyFrame::isBroadcastValue() const {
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
    return byte <= kLargestPositiveFloor ? byte : byte - 256;
}

QString RunningStateText(quint8 byte) {
    switch (byte) {
    case 0:
        return QStringLiteral("停止");
    case 1:
        return QStringLiteral("上行");
    case 2:
        return QStringLiteral("下行");
    default:
        return QStringLiteral("XX");
    }
}
