#include "device/requesttexts.h"

#include "common/errors.h"
#include "common/showntexts.h"
#include "protocol/modbus.h"

QString RequestName(const SensorRequest& request) {
    switch (request.function) {
    case Fn::Read:
        if (request.address == 0) return Texts::AddressQuery;
        switch (request.reg) {
        case Reg::RunningState:
            return Texts::StatusQuery;
        case Reg::TotalFloors:
            return Texts::ConfigurationRead;
        case Reg::DetectionMode:
            return Texts::DetectionModeRead;
        case Reg::SensorType:
            return Texts::SensorTypeRead;
        default:
            return Texts::RegisterRead;
        }
    case Fn::WriteSingle:
        switch (request.reg) {
        case Reg::TotalFloors:
            return Texts::TotalWrite;
        case Reg::DetectionMode:
            return Texts::DetectionModeWrite;
        case Reg::SensorType:
            return Texts::SensorTypeWrite;
        case Reg::DeviceAddress:
            return Texts::AddressWrite;
        case Reg::BaudIndex:
            return Texts::BaudWrite;
        default:
            return Texts::RegisterWrite;
        }
    case Fn::WriteMultiple:
        return Texts::TableWrite;
    default:
        return Texts::OtherRequest;
    }
}

QString ExceptionMeaning(quint8 code) {
    switch (code) {
    case 0x01:
        return Texts::IllegalFunction;
    case 0x02:
        return Texts::IllegalAddress;
    case 0x03:
        return Texts::IllegalValue;
    case 0x04:
        return Texts::DeviceFailure;
    default:
        return Texts::UnknownException;
    }
}

QString NoReplyText(const SensorRequest& request) {
    // A broadcast reaches any address: only the line and its rate can be wrong.
    const QString& text = request.address == 0 ? Texts::NoReplyToBroadcast : Texts::NoReply;
    return text.arg(RequestName(request));
}

QString RefusalText(const SensorRequest& request, quint8 code) {
    return Texts::Refused.arg(RequestName(request), ExceptionMeaning(code), IntToHex(code, 2));
}

QString UploadStalledText(int acknowledged, int total) {
    return Texts::UploadStalled.arg(acknowledged).arg(total);
}

QString UploadRefusedText(int acknowledged, int total, const SensorRequest& request, quint8 code) {
    const QString what = request.function == Fn::WriteMultiple
                             ? Texts::UploadBlock.arg(request.reg - Reg::FloorTable)
                                   .arg(request.reg - Reg::FloorTable + request.count - 1)
                             : RequestName(request);
    return Texts::UploadRefused.arg(QString::number(acknowledged), QString::number(total), what,
                                    ExceptionMeaning(code), IntToHex(code, 2));
}

QString SearchEndText(const SensorSearch::Report& report) {
    QStringList lines = {Texts::SearchReport};
    for (const QString& port : report.portsTried) {
        QStringList rates;
        for (const SensorSearch::Attempt& a : report.unreadable)
            if (a.port == port && !rates.contains(QString::number(a.rate)))
                rates << QString::number(a.rate);
        lines << (rates.isEmpty()
                      ? Texts::SearchPortSilent.arg(port)
                      : Texts::SearchPortUnreadable.arg(port, rates.join(Texts::ListSeparator)));
    }
    for (const SensorSearch::Report::Skipped& skipped : report.skipped)
        lines << Texts::SearchPortNotOpened.arg(skipped.port, skipped.reason);
    if (!report.portsTried.isEmpty()) lines << Texts::SearchAdvice;
    return lines.join(QLatin1Char('\n'));
}
