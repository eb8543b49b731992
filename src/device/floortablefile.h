#pragma once

// The floor table as a file a spreadsheet opens.

#include "device/floortable.h"
#include "device/sessionstate.h"

#include <QByteArray>
#include <QString>

// The floor table as a file: CSV in UTF-8 with the header "物理层,显示楼层" and one row
// "layer,floor" per layer, layer 0 first. Writing puts a UTF-8 byte-order mark in front, as
// Excel on a Chinese Windows reads a CSV without one in the local code page (GBK) and shows the
// header garbled; LibreOffice and text editors take the mark as well. Lines end in CR LF, as in
// Excel's own CSV files. Reading takes either line ending, with or without the mark.

// At most what generation gives.
inline constexpr int kMaxFloorTableLayers = kMaxTableLayers;
inline constexpr int kMinFloorInFile = kMinWireFloor;
inline constexpr int kMaxFloorInFile = kMaxWireFloor;
// A floor table is a few hundred bytes; anything far bigger is some other file.
inline constexpr qint64 kMaxFloorTableFileBytes = 64 * 1024;

// The file's bytes for `floors` (layer 0 first), written as they stand.
QByteArray FloorTableCsv(const FloorTable& floors);

struct FloorTableReading {
    // The displayed floors, layer 0 first; empty on an error.
    FloorTable floors;
    // Empty when the whole file was accepted; otherwise what is wrong, naming the line
    // ("第 3 行：…") where there is one.
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// Reads a whole file's bytes. Accepts the header, then rows for layers 0, 1, 2 … in order
// without gaps, each floor a whole number from kMinFloorInFile to kMaxFloorInFile, at most
// kMaxFloorTableLayers rows and at least one; empty lines may only follow the last row.
FloorTableReading ReadFloorTableCsv(const QByteArray& bytes);

// Reads the file at `path` and then its bytes as ReadFloorTableCsv does; a file that cannot be
// read, or is far too big for a floor table, gives the reason as the error.
FloorTableReading ReadFloorTableFile(const QString& path);
