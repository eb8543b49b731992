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

// What the tool knows of the line when a chunk arrives.
struct LineContext {
    // The frames written since the last chunk, oldest first: an echo arrives right behind its
    // frame, so only these can be echoed in this chunk.
    QList<QByteArray> sentSinceLastChunk;
    // The requests whose replies may still come, whenever they were written.
    QList<QByteArray> awaitingReplies;
    // The line has already proved that it echoes.
    bool echoing = false;
};

// Reads a chunk as a sequence of reply frames, telling the line's echo of our own frames apart
// from the sensor's replies by evidence only. A write-single acknowledgement is an exact copy
// of its request, so a copy of a write is its acknowledgement unless the line is known to
// echo. The chunk proves the echo when, at a frame boundary, it holds a copy of a frame sent
// since the last chunk that no reply can look like (a read request, a block write), or when
// it holds more copies of a sent write than writes of it await replies. On an echoing line
// (known, or proved by this chunk) each frame sent since the last chunk is skipped once, in
// the order they went out: a copy of the frame due next is its echo, and a valid reply is read
// before taking bytes for the echo of a later frame. A chunk that proves nothing changes
// nothing: its copies are replies.
ChunkReading ReadChunk(const QByteArray& chunk, const LineContext& line);
