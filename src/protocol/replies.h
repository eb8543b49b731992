#pragma once

// Reply frames of the sensor read as typed values. A frame given here has passed the chunk
// reader: its length fits its function and its CRC is right. No I/O.

#include <QByteArray>
#include <QString>

// One reply frame with its fields named.
class ReplyFrame {
  public:
    explicit ReplyFrame(QByteArray frame) : frame_(std::move(frame)) {}

    quint8 address() const { return at(0); }
    quint8 function() const { return at(1); }
    // Function 03: the number of data bytes that follow.
    quint8 dataBytes() const { return at(2); }
    // Functions 06 and 10: the register written. Every register of the sensor has 0x00 as its
    // high byte, so the low byte names it.
    quint8 writtenRegister() const { return at(3); }
    // A broadcast read answered with one register whose high byte is 0: the sensor's address
    // or baud-rate index, which is `broadcastValue()`.
    bool isBroadcastValue() const;
    quint8 broadcastValue() const { return at(4); }
    // An exception reply (function code with its high bit set): the exception code.
    quint8 exceptionCode() const { return at(2); }

    const QByteArray& bytes() const { return frame_; }

  private:
    quint8 at(qsizetype i) const { return static_cast<quint8>(frame_.at(i)); }
    QByteArray frame_;
};

// Registers 0x00-0x02 as read together (6 data bytes).
struct SensorConfiguration {
    int totalFloors = 0;
    int detectionMode = 0; // low byte, an item index of the mode list
    int sensorType = 0;    // low byte, an item index of the type list
};
SensorConfiguration ReadConfiguration(const ReplyFrame& reply);

// Registers 0x03-0x04 as read together (4 data bytes).
struct SensorStatus {
    quint8 runningState = 0;
    quint8 floorByte = 0;
};
SensorStatus ReadStatus(const ReplyFrame& reply);

// The floor as displayed: 0..100 as is, 101..255 as the byte minus 256.
int DisplayedFloor(quint8 byte);
// The running state as shown: "停止", "上行", "下行", or "XX".
QString RunningStateText(quint8 byte);
