#pragma once

// The run-time state of a session with the sensor; zero or empty at start, never saved.

#include "protocol/replies.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

// The displayed floor of each layer, layer 0 first. Values are exact, also past 32 bits; the
// wire takes their low 16 bits.
using FloorTable = QList<qint64>;

// The write of the total floors and of the floor table, fixed when it starts: later edits of
// the total, the table or the address field are for the next one.
struct FloorUpload {
    enum class Stage {
        Idle,             // nothing written, or the last write finished or was given up
        TotalAlone,       // the total was written on its own; its acknowledgement ends it
        TotalBeforeTable, // the total was written; its acknowledgement starts the table
        Table,            // the table goes out block by block
    };
    Stage stage = Stage::Idle;
    quint8 address = 0;   // the device it writes to
    FloorTable floors;    // the layers it writes: as many as the total, as the table stood
    int acknowledged = 0; // layers the sensor has acknowledged
    int inFlight = 0;     // layers of the block awaiting its acknowledgement
    // Which click started it: the requests of a write given up answer nothing of a later one.
    int run = 0;
};

// The last upload of the floor table that ended: every layer acknowledged (confirmed == total),
// or stopped midway by silence, a refusal or the port closing, with `confirmed` layers in the
// sensor. The sensor cannot give its table back, so this is all the tool can vouch for.
struct ConfirmedUpload {
    FloorTable floors;         // the layers the upload wrote, as many as its total
    qint64 completedMsecs = 0; // when it ended, wall-clock milliseconds since 1970 UTC
    int confirmed = 0, total = 0;
};

// How a read of the configuration ended: the sensor's answer, or the first panel's text that
// said why there is none.
struct ConfigurationReadBack {
    bool answered = false;
    SensorConfiguration configuration;
    QString failure;
};

struct SessionState {
    FloorTable floors;
    // The port is shown as open: the port button offers to close it.
    bool portShownOpen = false;
    // The reply square's state: each status reply turns it over.
    bool replyBlinkOn = false;
    // Set when an upload's last block is acknowledged, or when one stops midway.
    std::optional<ConfirmedUpload> lastUpload;
};
