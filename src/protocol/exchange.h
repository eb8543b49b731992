#pragma once

// One request on the line and what the line brings back for it: which bytes answer the request,
// which are the line's echo of it, and what they prove about that echo. Pure functions of bytes;
// LineReader (linereader.h) keeps one Exchange per request sent and feeds it the bytes as they
// arrive.

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

// Whether this opening of the port has shown that the line hears its own transmission (a
// two-wire adapter that echoes). Learned from evidence only, and forgotten with the port.
enum class LineEcho {
    Unknown,
    Absent,  // an answer came with fewer bytes ahead of it than its request has, so no room
             // for the echo, or a request heard no byte at all before its deadline: an echoing
             // adapter always echoes
    Present, // a copy of a request that no reply can equal, or a copy followed by an answer
};

// How the bytes at one place of what was heard stand against the answer to a request.
struct AnswerFit {
    enum class Kind {
        None,    // no answer starts here
        Partial, // every byte so far fits an answer; more are needed to tell
        Whole,   // a whole answer with its CRC right
    };
    Kind kind = Kind::None;
    qsizetype length = 0;   // Whole: the answer's length
    bool exception = false; // an exception reply (whole or begun)
};

// Whether the bytes start an answer to `request`: for a read its reply (the address written
// to, or address 0 for a broadcast, and twice as many data bytes as registers asked for), for a
// single write a byte-for-byte copy, for a block write the same start register and count, and
// for any request an exception reply with the request's function and the high bit set.
AnswerFit FitAnswer(const QByteArray& request, QByteArrayView bytes);
// The length of the whole answer that starts `bytes`, or none.
std::optional<qsizetype> AnswerLength(const QByteArray& request, QByteArrayView bytes);

// The request on the line and what its bytes have shown so far.
struct Exchange {
    QByteArray request;
    // Its copy has been skipped as the line's echo: a later copy of a write is the answer.
    bool echoHeard = false;
    // A lone copy of a single write heard while the echo was unknown: the acknowledgement, or the
    // echo ahead of an answer still to come. It is never taken as the acknowledgement.
    bool loneCopy = false;
    // The request before this one, to the same address with the same function, went unanswered:
    // a refusal heard now may be its late one, and an answer beside it in the same chunk wins.
    bool lateRefusalPossible = false;
    // Bytes read against this request since it went out.
    qsizetype bytesHeard = 0;
};

// Where the reading of a run of bytes stands: at their arrival (more may follow at once), or at
// the end of a chunk (the line fell silent, or the chunk reached its limit): nothing follows.
enum class ReadPoint { Arrival, ChunkEnd };

// What a run of bytes holds for the request on the line.
struct ReadResult {
    // The frame that answers the request: its reply, acknowledgement or refusal.
    std::optional<QByteArray> reply;
    // Where the answer ends in the bytes read: what is logged with it.
    qsizetype end = 0;
    // The exchange and the echo as the bytes leave them: up to the answer's end when one was
    // taken, all of the bytes at a chunk's end. At an arrival without an answer they are not
    // final: the same bytes are read again, with what follows them.
    Exchange exchange;
    LineEcho echo = LineEcho::Unknown;
    // Bytes that are neither the answer nor the echo: glitches, late or stray frames, junk.
    bool strayBytes = false;
};

// Reads the bytes heard since the exchange was last brought up to date. The answer is found
// wherever it stands; it is taken at an arrival only when it is proven: whole, its CRC right,
// no begun answer or copy of the request ahead of it, and nothing that the next bytes could
// still turn around. What only silence can decide waits for the chunk's end:
//  - a copy of a single write while the echo is unknown: the acknowledgement on a plain line,
//    the echo on an echoing one (a lone copy at the chunk's end is never taken);
//  - a refusal that may be the late one of the request before (an answer beside it wins);
//  - the first eight bytes of a block write's copy that form its acknowledgement by chance.
// A copy of the request that cannot be its answer (a read, a block write) is its echo, and so
// is any run of more of a block write's copy than an acknowledgement is long, damaged or cut.
ReadResult ReadAnswer(QByteArrayView bytes, const Exchange& exchange, LineEcho echo, ReadPoint at);

// What a request heard without an answer, for the text that names its silence; the strongest
// finding counts.
struct Heard {
    enum class Kind {
        Nothing,     // no byte, or no more than an idle line makes
        EchoOnly,    // the line's echo of the request and no more
        Junk,        // bytes that answer nothing
        CutAnswer,   // the answer, whole, but cut by a silence: its bytes paused too long
        BadCrc,      // a frame shaped as the answer whose CRC fails
        OtherDevice, // a whole frame from another address
    };
    Kind kind = Kind::Nothing;
    quint8 address = 0; // OtherDevice: its address
};
Heard ClassifyHeard(const QByteArray& request, QByteArrayView heard);

// What the bytes heard after a search's broadcast address query mean.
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

// Idle-line bytes that may stand around an answer (an RS-485 driver switching on, an unbiased
// line) before they count as another device talking.
inline constexpr qsizetype kIdleLineBytes = 2;

// Reads the bytes heard after the broadcast address query `query`: copies of the query are the
// line's echo, each broadcast value answer found anywhere in them is counted, every other byte
// is stray.
ProbeAnswer ReadProbeAnswer(const QByteArray& query, QByteArrayView heard);
