#include "device/requesttexts.h"

#include "common/errors.h"
#include "protocol/modbus.h"

namespace {

const QString kRestartUpload = QStringLiteral("检查后请重新发送楼层配置！");

QString codeText(quint8 code) {
    return QStringLiteral("（异常码 %1）").arg(IntToHex(code, 2));
}

QString uploadProgress(int acknowledged, int total) {
    return QStringLiteral(" 楼层配置未完成（已确认 %1/%2 层）：").arg(acknowledged).arg(total);
}

} // namespace

QString RequestName(const SensorRequest& request) {
    switch (request.function) {
    case Fn::Read:
        if (request.address == 0) return QStringLiteral("设备ID查询");
        switch (request.reg) {
        case Reg::RunningState:
            return QStringLiteral("状态查询");
        case Reg::TotalFloors:
            return QStringLiteral("配置读取");
        case Reg::DetectionMode:
            return QStringLiteral("检测模式读取");
        case Reg::SensorType:
            return QStringLiteral("传感器类型读取");
        default:
            return QStringLiteral("寄存器读取");
        }
    case Fn::WriteSingle:
        switch (request.reg) {
        case Reg::TotalFloors:
            return QStringLiteral("总层数设置");
        case Reg::DetectionMode:
            return QStringLiteral("检测模式设置");
        case Reg::SensorType:
            return QStringLiteral("传感器类型设置");
        case Reg::DeviceAddress:
            return QStringLiteral("设备ID设置");
        case Reg::BaudIndex:
            return QStringLiteral("波特率设置");
        default:
            return QStringLiteral("寄存器写入");
        }
    case Fn::WriteMultiple:
        return QStringLiteral("楼层表写入");
    default:
        return QStringLiteral("请求");
    }
}

QString ExceptionMeaning(quint8 code) {
    switch (code) {
    case 0x01:
        return QStringLiteral("非法功能");
    case 0x02:
        return QStringLiteral("非法数据地址");
    case 0x03:
        return QStringLiteral("非法数据值");
    case 0x04:
        return QStringLiteral("从站设备故障");
    default:
        return QStringLiteral("未知异常");
    }
}

QString NoReplyText(const SensorRequest& request) {
    // A broadcast reaches any address: only the line and its rate can be wrong.
    const QString check = request.address == 0 ? QStringLiteral("请检查接线和波特率！")
                                               : QStringLiteral("请检查接线、设备ID和波特率！");
    return QLatin1Char(' ') + RequestName(request) + QStringLiteral("无应答，") + check;
}

QString RefusalText(const SensorRequest& request, quint8 code) {
    return QLatin1Char(' ') + RequestName(request) + QStringLiteral("被传感器拒绝：") +
           ExceptionMeaning(code) + codeText(code);
}

QString UploadStalledText(int acknowledged, int total) {
    return uploadProgress(acknowledged, total) + QStringLiteral("传感器无应答，") + kRestartUpload;
}

QString UploadRefusedText(int acknowledged, int total, const SensorRequest& request,
                          quint8 code) {
    const QString what =
        request.function == Fn::WriteMultiple
            ? QStringLiteral("第 %1-%2 层")
                  .arg(request.reg - Reg::FloorTable)
                  .arg(request.reg - Reg::FloorTable + request.count - 1)
            : RequestName(request);
    return uploadProgress(acknowledged, total) + what + QStringLiteral("被拒绝：") +
           ExceptionMeaning(code) + codeText(code);
}
