#pragma once

#include <QByteArray>

struct Form;

// "设置" of the detection mode.
void writeDetectionMode(Form& f);
// "设置" of the sensor type.
void writeSensorType(Form& f);
// "读取配置信息": reads total floors, mode and type.
void readConfiguration(Form& f);

// Replies (function 03 with 6 data bytes; function 06 echoes).
void ConfigurationReply(Form& f, const QByteArray& reply);
void ModeReadReply(Form& f, const QByteArray& reply);
void TypeReadReply(Form& f, const QByteArray& reply);
void ModeAcknowledged(Form& f);
void TypeAcknowledged(Form& f);
