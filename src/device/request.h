#pragma once

// A request to the sensor as written on the line, with the fields that name it.

#include <QByteArray>

struct SensorRequest {
    QByteArray frame;
    quint8 address = 0; // 0: a broadcast, which the sensor answers from address 0
    quint8 function = 0;
    quint8 reg = 0;     // the first register read or written
    quint16 count = 0;  // registers read or written

    // Reads the fields of a frame built by the request builders (functions 03, 06, 10).
    static SensorRequest FromFrame(const QByteArray& frame);

    bool isStatusRead() const;
    bool isBroadcast() const { return address == 0; }
};
