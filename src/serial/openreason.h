#pragma once

// Why a port did not open, in words a technician can act on.

#include <QSerialPort>
#include <QString>

// Why a port did not open, for the second line of the error box: in words a technician can act
// on for the causes one can fix (no right to the device, the port held by another program, the
// port gone), otherwise Qt's own text. `qtText` is the port's errorString() at the failure.
//
// Qt reports a held port and a missing right alike as PermissionError; on Unix its text tells
// them apart: its lock file taken by another Qt program ("Permission error while locking the
// device") or the device opened exclusively by another program (EBUSY) is a held port; EACCES
// or EPERM is a missing right. Windows answers a COM port that another program holds with
// "access denied", so there PermissionError covers both.
QString PortOpenReason(QSerialPort::SerialPortError error, const QString& qtText);
