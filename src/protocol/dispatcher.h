#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

struct Form;

inline const QString kReceiveError = QStringLiteral(" 接收数据出错，请重新配置！");

// The effects that the features hand the dispatcher. An absent effect does nothing.
struct ReplyEffects {
    // A broadcast reply while a baud-rate discovery runs, carrying the index under test.
    std::function<void(Form&)> baudFound;
    // A broadcast reply outside a discovery: the sensor's address.
    std::function<void(Form&, quint8 address)> deviceAddress;
    // Function 03 under pending register 0, 1, 2 (6 data bytes) or 3 (4 data bytes).
    std::function<void(Form&, const QByteArray& reply)> configuration;
    std::function<void(Form&, const QByteArray& reply)> modeRead;
    std::function<void(Form&, const QByteArray& reply)> typeRead;
    std::function<void(Form&, const QByteArray& reply)> status;
    // Function 10 whose register is the pending one.
    std::function<void(Form&)> blockAcknowledged;
    // Function 06 whose register is the pending one: 0, 1 or 2.
    std::function<void(Form&)> totalAcknowledged;
    std::function<void(Form&)> modeAcknowledged;
    std::function<void(Form&)> typeAcknowledged;
};

// The length of the frame that starts `chunk`, from its function code: 03 gives 5 + its byte
// count, 06 and 10 give 8, an exception reply 5. None when the function code is unknown or the
// byte count is not there yet.
std::optional<qsizetype> ExpectedFrameLength(const QByteArray& chunk);

// True when the chunk starts with a whole frame whose CRC-16/MODBUS checks out.
bool HasValidFrame(const QByteArray& chunk);

// Handles one received chunk as one reply: logs it, recognises the broadcast replies, matches
// it against the device address and the pending register, counts it and runs its effect.
// A chunk that does not start with a valid frame, and any error in the handling, end in
// kReceiveError in the first status panel.
void HandleReply(Form& f, const ReplyEffects& effects, const char* buffer, quint16 length);
