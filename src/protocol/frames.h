#pragma once

// Reply frames as they arrive in a received chunk: where one frame ends, whether its CRC
// holds, and how a chunk splits into replies once the line's echo of our own requests is
// taken out. Pure functions of bytes.

#include <QByteArray>
#include <QList>
#include <optional>

// The length of the reply frame that starts `bytes`, from its function code: 03 gives 5 + its
// byte count, 06 and 10 give 8, an exception reply 5. None when the function code is unknown
// or the byte count is not there yet.
std::optional<qsizetype> ExpectedFrameLength(const QByteArray& bytes);

// True when `bytes` start with a whole reply frame whose CRC-16/MODBUS checks out.
bool HasValidFrame(const QByteArray& bytes);

// What one received chunk holds.
struct ChunkReading {
    // The valid reply frames, in the order they arrived.
    QList<QByteArray> replies;
    // Bytes after those replies (or the whole chunk) that are no valid frame.
    bool invalidRest = false;
    // The chunk proved that the line hears its own transmission.
    bool echoSeen = false;
};

// Reads a chunk as a sequence of reply frames. `writes` are the frames the tool wrote that the
// line may still echo in this chunk, oldest first; the last of them is the newest frame
// written. At each frame boundary, the bytes of one of them are taken as its echo and skipped
// when that is certain: the line is known to echo (`echoing`), or the frame cannot be read as
// a reply (a read request, a block write), or it is the newest frame written and more bytes
// follow it. Otherwise they are read as a reply: a write-single acknowledgement is an exact
// copy of its request. A chunk that proves the echo is read as from an echoing line throughout.
ChunkReading ReadChunk(const QByteArray& chunk, const QList<QByteArray>& writes, bool echoing);
