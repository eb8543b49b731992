#pragma once

// The lines of the traffic log.

#include <QByteArray>
#include <QString>

inline const QString kSentPrefix = QStringLiteral("串口发送：");
inline const QString kReceivedPrefix = QStringLiteral("串口接收：");

// One log line: the prefix, then every byte as two upper-case digits and one blank.
QString LogLine(const QString& prefix, const QByteArray& bytes);
