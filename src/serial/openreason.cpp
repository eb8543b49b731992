#include "serial/openreason.h"

#include "common/showntexts.h"

#include <cerrno>

QString PortOpenReason(QSerialPort::SerialPortError error, const QString& qtText) {
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return Texts::ReasonGone;
    case QSerialPort::PermissionError:
#ifdef Q_OS_WIN
        return Texts::ReasonHeldOrDenied;
#else
        // Compared with the same calls Qt makes, so that a translated Qt or a localised C
        // library still matches.
        if (qtText == QSerialPort::tr("Permission error while locking the device") ||
            qtText == qt_error_string(EBUSY))
            return Texts::ReasonHeld;
        if (qtText == qt_error_string(EACCES) || qtText == qt_error_string(EPERM))
#ifdef Q_OS_LINUX
            return Texts::ReasonDeniedLinux;
#else
            return Texts::ReasonDenied;
#endif
        // Such as no folder to put Qt's lock file in.
        return qtText;
#endif
    default:
        return qtText;
    }
}
