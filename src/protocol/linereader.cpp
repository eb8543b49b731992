/*
 * Gathers arriving bytes in pending_ and offers them to ReadAnswer until an answer is taken or the
 * chunk ends. An answer leaves pending_ together with the bytes ahead of it; the rest stays for a
 * later log line. Once one is taken, reading_ blocks further reading until the next send.
 */
#include "protocol/linereader.h"

void LineReader::reopen() {
    pending_.clear();
    heard_.clear();
    exchange_ = {};
    echo_ = LineEcho::Unknown;
    reading_ = false;
}

void LineReader::cut(Event& event, qsizetype length) {
    event.logged << pending_.first(length);
    pending_.remove(0, length);
}

void LineReader::read(Event& event, ReadPoint at) {
    if (!reading_) return;
    const ReadResult r = ReadAnswer(pending_, exchange_, echo_, at);
    // Between two arrivals nothing is final: the bytes are read again with the next ones.
    if (at == ReadPoint::Arrival && !r.reply) return;
    exchange_ = r.exchange;
    echo_ = r.echo;
    if (!r.reply) return;
    reading_ = false;
    event.answer = r.reply;
    cut(event, r.end);
}

LineReader::Event LineReader::send(const QByteArray& request, bool lateRefusalPossible,
                                   bool readIt) {
    // Must come before exchange_ is replaced: the leftover bytes may still hold the previous
    // request's answer, which this event then carries.
    Event event = endChunk();
    exchange_ = Exchange{request};
    exchange_.lateRefusalPossible = lateRefusalPossible;
    reading_ = readIt;
    heard_.clear();
    return event;
}

LineReader::Event LineReader::arrive(QByteArrayView bytes) {
    Event event;
    while (!bytes.isEmpty()) {
        // Never zero, since a full pending_ is emptied below before the next round.
        const qsizetype room = kMaxChunk - pending_.size();
        const QByteArrayView piece = bytes.first(qMin(room, bytes.size()));
        bytes = bytes.sliced(piece.size());
        pending_ += piece;
        if (heard_.size() < kMaxHeard)
            heard_ += piece.first(qMin(piece.size(), kMaxHeard - heard_.size()));
        read(event, ReadPoint::Arrival);
        if (pending_.size() >= kMaxChunk) {
            const Event end = endChunk();
            event.logged += end.logged;
            if (end.answer) event.answer = end.answer;
        }
    }
    return event;
}

LineReader::Event LineReader::endChunk() {
    Event event;
    if (pending_.isEmpty()) return event;
    read(event, ReadPoint::ChunkEnd);
    if (!pending_.isEmpty()) cut(event, pending_.size());
    return event;
}

void LineReader::deadlinePassed() {
    // heard_ is tested because pending_ is also empty after a chunk was logged.
    if (echo_ == LineEcho::Unknown && heard_.isEmpty()) echo_ = LineEcho::Absent;
}
