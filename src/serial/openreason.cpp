#include "serial/openreason.h"

#include <cerrno>

namespace {

const QString kHeld = QStringLiteral("串口已被其他程序占用，请先关闭占用它的程序。");
const QString kGone = QStringLiteral("串口不存在或已被拔出，请检查连接后重新选择端口。");

} // namespace

QString PortOpenReason(QSerialPort::SerialPortError error, const QString& qtText) {
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return kGone;
    case QSerialPort::PermissionError:
#ifdef Q_OS_WIN
        return QStringLiteral("串口已被其他程序占用，或无权打开。请先关闭占用它的程序。");
#else
        // Compared with the same calls Qt makes, so that a translated Qt or a localised C
        // library still matches.
        if (qtText == QSerialPort::tr("Permission error while locking the device") ||
            qtText == qt_error_string(EBUSY))
            return kHeld;
        if (qtText == qt_error_string(EACCES) || qtText == qt_error_string(EPERM))
#ifdef Q_OS_LINUX
            return QStringLiteral("没有打开此串口设备的权限。请把用户加入 dialout 组"
                                  "（sudo usermod -aG dialout $USER），然后注销并重新登录。");
#else
            return QStringLiteral("没有打开此串口设备的权限。");
#endif
        // Such as no folder to put Qt's lock file in.
        return qtText;
#endif
    default:
        return qtText;
    }
}
