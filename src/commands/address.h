#pragma once

#include <QtGlobal>

struct Form;

// "查询设备ID ": asks the sensor for its address by broadcast.
void queryAddress(Form& f);
// "设置ID ": writes the new address to the sensor's last known address.
void writeNewAddress(Form& f);
// "设置波特率": writes the new baud-rate index.
void writeNewBaudRate(Form& f);
// A broadcast reply outside a discovery: the sensor's address.
void AddressReply(Form& f, quint8 address);
