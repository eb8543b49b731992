#pragma once

#include "protocol/frames.h"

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

// Handles one received chunk: logs it whole, then reads it as a sequence of reply frames (the
// line's echo of our own requests skipped) and handles each in turn: recognises the broadcast
// replies, matches it against the device address and the pending register, counts it and runs
// its effect. Bytes that are no valid frame, and any error in the handling, end in
// kReceiveError in the first status panel; frames handled before them keep their effects.
void handleReply(Form& f, const ReplyEffects& effects, const char* buffer, quint16 length);
