#pragma once

#include <QByteArray>
#include <QString>

struct Form;

inline const QString kSentPrefix = QStringLiteral("串口发送：");
inline const QString kReceivedPrefix = QStringLiteral("串口接收：");

// One log line: the prefix, then every byte as two upper-case digits and one blank.
QString LogLine(const QString& prefix, const QByteArray& bytes);

// A request built as hex text and written with sendBytes.
void logRequest(Form& f, const QByteArray& bytes);
// A template frame written directly to the port.
void logFrame(Form& f, const QByteArray& bytes);
// A received chunk.
void logChunk(Form& f, const QByteArray& bytes);
// Double click on the log: removes all lines, typed text included.
void clearLog(Form& f);
