#include "device/request.h"

#include "protocol/modbus.h"

namespace {
quint8 byteAt(const QByteArray& b, qsizetype i) {
    return i < b.size() ? static_cast<quint8>(b.at(i)) : 0;
}
} // namespace

SensorRequest SensorRequest::FromFrame(const QByteArray& frame) {
    SensorRequest r;
    r.frame = frame;
    r.address = byteAt(frame, 0);
    r.function = byteAt(frame, 1);
    r.reg = byteAt(frame, 3);
    r.count = r.function == Fn::WriteSingle
                  ? 1
                  : static_cast<quint16>(byteAt(frame, 4) << 8 | byteAt(frame, 5));
    return r;
}

bool SensorRequest::isStatusRead() const {
    return function == Fn::Read && address != 0 && reg == Reg::RunningState;
}
