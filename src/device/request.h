#pragma once

// A request to the sensor: what it is for, its fields, and its frame as written on the line.
// Built from typed arguments; nothing reads a frame back to learn what it was for.

#include <QByteArray>
#include <QList>

struct SensorRequest {
    // What the answer is for.
    enum class Purpose : quint8 {
        StatusRead,        // running state and current floor
        ConfigurationRead, // total floors, mode and type
        AddressQuery,      // the broadcast query of the address (查询设备ID)
        TotalWrite,
        DetectionModeWrite,
        SensorTypeWrite,
        AddressWrite, // a new address (设置ID)
        BaudWrite,    // a new rate index (设置波特率)
        TableBlock,   // layers of the floor table
        RateProbe,    // a discovery's broadcast query of the rate index
        SearchProbe,  // a search's broadcast query of the address
    };

    Purpose purpose = Purpose::StatusRead;
    quint8 address = 0; // 0: a broadcast, which the sensor answers from address 0
    quint8 function = 0;
    quint8 reg = 0;    // the first register read or written
    quint16 count = 0; // registers read or written
    quint16 value = 0; // a single write's value
    QByteArray frame;

    static SensorRequest StatusRead(quint8 address);
    static SensorRequest ConfigurationRead(quint8 address);
    static SensorRequest AddressQuery();
    static SensorRequest RateProbe();
    static SensorRequest SearchProbe();
    // A single-register write; `purpose` names which.
    static SensorRequest Write(Purpose purpose, quint8 address, quint8 reg, quint16 value);
    // The floors of layers firstLayer .. firstLayer + words.size() - 1, as the wire takes them.
    static SensorRequest TableBlock(quint8 address, int firstLayer, const QList<quint16>& words);

    bool isStatusRead() const { return purpose == Purpose::StatusRead; }
    bool isBroadcast() const { return address == 0; }
    // TableBlock: the first layer written.
    int firstLayer() const;
};
