#pragma once

// One request on the line and what the line brings back for it: which bytes of a received
// chunk answer the request, which are the line's echo of it, and what the chunk proves about
// that echo. Pure functions of bytes; the caller keeps one Exchange per request sent.

#include <QByteArray>
#include <optional>

// Whether this opening of the port has shown that the line hears its own transmission (a
// two-wire adapter that echoes). Learned from evidence only, and forgotten with the port.
enum class LineEcho {
    Unknown,
    Absent,  // an answer came with fewer bytes ahead of it than its request has, so no room
             // for the echo, or a request drew no byte at all before its deadline: an echoing
             // adapter always echoes
    Present, // a copy of a request that no reply can equal, or a copy followed by an answer
};

// The request on the line and what has been heard of it so far.
struct Exchange {
    QByteArray request;
    // Its copy has been skipped as the line's echo: a later copy of a write is the answer.
    bool echoHeard = false;
    // A lone copy of a write heard while the echo was unknown: the acknowledgement, or the echo
    // ahead of an answer still to come. It is never taken as the acknowledgement.
    bool loneCopy = false;
    // Bytes that have arrived since the request went out.
    qsizetype bytesHeard = 0;
};

// What one chunk held for the request on the line.
struct ChunkAnswer {
    // The frame that answers the request (its reply, its acknowledgement or its refusal).
    std::optional<QByteArray> reply;
    // The line's echo as the chunk leaves it.
    LineEcho echo = LineEcho::Unknown;
    // Bytes that are neither the answer nor the echo: glitches, late or stray frames, junk
    // behind the answer. They are logged, and otherwise mean nothing.
    bool strayBytes = false;
};

// The length of a frame that answers `request` and starts `bytes`, its CRC checked: for a read
// its reply (the address written to, or any address of a broadcast value, and twice as many
// data bytes as registers asked for), for a single write a byte-for-byte copy, for a block
// write the same start register and count, and for any request an exception reply with the
// request's function and the high bit set. None when `bytes` start otherwise.
std::optional<qsizetype> AnswerLength(const QByteArray& request, const QByteArray& bytes);

// Reads one chunk against the request on the line (none: nothing in it is an answer) and
// updates what has been heard of it. The answer is found wherever it stands in the chunk.
// A copy of the request that cannot be its answer (a read, a block write) is its echo. A copy
// of a single write is its echo on an echoing line until the echo is heard, its answer on a
// line without echo, and, while the echo is unknown, its echo when an answer follows in the
// same chunk; a lone copy then proves nothing and is not taken.
ChunkAnswer ReadAnswer(const QByteArray& chunk, Exchange* onLine, LineEcho echo);

// What one chunk heard after a search's broadcast address query means.
struct ProbeAnswer {
    enum class Kind {
        Nothing,    // no answer yet: empty, the line's echo of the query, or a stray byte or two
        Found,      // one clean answer naming a device address, whatever junk is around it
        Unreadable, // two answers, an answer naming no device address, or, with no answer,
                    // more junk than an idle line makes: more than one device answers, or
                    // another master talks
    };
    Kind kind = Kind::Nothing;
    quint8 address = 0; // the address found
};

// Idle-line bytes a probe's chunk may hold besides the answer (an RS-485 driver switching on,
// an unbiased line) before it counts as another device talking.
inline constexpr qsizetype kProbeStrayBytes = 2;

// Reads a chunk heard after the broadcast address query `query`: copies of the query are the
// line's echo, each broadcast value answer found anywhere in it is counted, every other byte
// is stray.
ProbeAnswer ReadProbeAnswer(const QByteArray& query, const QByteArray& chunk);
