#pragma once

// The receiving side of the line, as pure values: the bytes as they arrive, read against the
// request on the line; an answer taken the moment it is whole and proven; what is logged, and
// when. The line's owner feeds it the bytes, the chunk ends (its silence or the chunk limit) and
// the requests it sends; it keeps no time of its own.

#include "protocol/exchange.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <optional>

class LineReader {
  public:
    // Bytes gathered without an answer before they are cut into a chunk of their own.
    static constexpr qsizetype kMaxChunk = 2048;
    // What a request keeps of the bytes it heard, for the text that names its silence.
    static constexpr qsizetype kMaxHeard = 4 * kMaxChunk;

    // A reader of a line whose echo is known already (or not, by default).
    explicit LineReader(LineEcho echo = LineEcho::Unknown) : echo_(echo) {}

    struct Event {
        // Received lines for the log, in order: an answer's line holds it and the bytes that
        // arrived ahead of it; a chunk's line everything gathered since the last line.
        QList<QByteArray> logged;
        // The answer to the request read, taken by these bytes.
        std::optional<QByteArray> answer;
    };

    // A new opening of the port: nothing is read against an earlier request, nothing gathered
    // is kept, and the adapter may echo or not.
    void reopen();
    // `request` goes out. What was gathered before it is a chunk of its own (read a last time
    // against the request before it); from now on the bytes are read against `request`, or only
    // gathered for its sender to judge (`read` false: a search's probe).
    Event send(const QByteArray& request, bool lateRefusalPossible, bool read = true);
    Event arrive(QByteArrayView bytes);
    // The line fell silent: what was gathered is a chunk, final.
    Event endChunk();
    // The request's deadline passed. An echoing adapter always echoes, so a request that heard
    // no byte at all, gathered or still arriving, proves the line has no echo.
    void deadlinePassed();

    LineEcho echo() const { return echo_; }
    // A request is read and not answered yet (past its deadline too, until the next one).
    bool reading() const { return reading_; }
    bool gathering() const { return !pending_.isEmpty(); }
    // Bytes heard since the request went out (the first kMaxHeard), echo included.
    const QByteArray& heardBytes() const { return heard_; }
    Heard heard() const { return ClassifyHeard(exchange_.request, heard_); }

  private:
    void read(Event& event, ReadPoint at);
    void cut(Event& event, qsizetype length);

    QByteArray pending_; // gathered since the last logged line
    Exchange exchange_;  // what has been read of the request on the line, up to pending_
    LineEcho echo_ = LineEcho::Unknown;
    bool reading_ = false;
    QByteArray heard_;
};
