#pragma once

// Reply frames as they arrive in a received chunk: where one frame ends and whether its CRC
// holds. Pure functions of bytes.

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

// The length of the reply frame that starts `bytes`, from its function code: 03 gives 5 + its
// byte count, 06 and 10 give 8, an exception reply 5. None when the function code is unknown
// or the byte count is not there yet.
std::optional<qsizetype> ExpectedFrameLength(const QByteArray& bytes);

// True when the last two bytes of `frame` (at least two long) are the CRC-16/MODBUS of the rest,
// low byte first.
bool CrcHolds(QByteArrayView frame);

// True when `bytes` start with a whole reply frame whose CRC-16/MODBUS checks out.
bool HasValidFrame(const QByteArray& bytes);
