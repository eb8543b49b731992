#pragma once

// The traffic log: its lines as the window shows them, and the record behind them.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

inline const QString kSentPrefix = QStringLiteral("串口发送：");
inline const QString kReceivedPrefix = QStringLiteral("串口接收：");

// One log line: the prefix, then every byte as two upper-case digits and one blank.
QString LogLine(const QString& prefix, const QByteArray& bytes);

// The log as a record: every frame sent and chunk received, in order, each with the time it was
// logged. A clear keeps what it took away until the next line arrives, so that it can be
// restored: a clear by accident (a double-click meant to select a byte) loses nothing.
class TrafficLog {
  public:
    struct Line {
        QDateTime at;
        bool sent = false; // a frame sent; else a chunk received
        QByteArray bytes;
        // As the window's log shows it: "串口发送：01 03 …".
        QString text() const { return LogLine(sent ? kSentPrefix : kReceivedPrefix, bytes); }
    };

    // The clock the lines are stamped with (local time).
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

    // Adds a line stamped now. What a clear took away can no longer be restored after it.
    const Line& append(bool sent, const QByteArray& bytes);
    // Empties the log; an empty one stays as it is.
    void clear();
    // Whether a clear can be taken back: something was cleared and no line came since.
    bool canRestore() const { return !cleared_.isEmpty(); }
    // Puts back what the last clear took away.
    void restore();

    const QList<Line>& lines() const { return lines_; }

  private:
    QList<Line> lines_;
    QList<Line> cleared_;
};
