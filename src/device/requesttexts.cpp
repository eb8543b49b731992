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

QString UploadRefusedText(int acknowledged, int total, const SensorRequest& request,
                          quint8 code) {
    const QString what = request.function == Fn::WriteMultiple
                             ? Texts::UploadBlock.arg(request.reg - Reg::FloorTable)
                                   .arg(request.reg - Reg::FloorTable + request.count - 1)
                             : RequestName(request);
    return Texts::UploadRefused.arg(QString::number(acknowledged), QString::number(total), what,
                                    ExceptionMeaning(code), IntToHex(code, 2));
}

QString SearchEndText(const SensorSearch::Report& report) {
    QString text = report.portsTried.isEmpty()
                       ? Texts::SearchNoPortOpened
                       : Texts::SearchNotFound.arg(
                             report.portsTried.join(Texts::ListSeparator));
    QStringList more;
    for (const SensorSearch::Report::Skipped& skipped : report.skipped)
        more << Texts::SearchSkipped.arg(skipped.port, skipped.reason);
    QList<SensorSearch::Attempt> unreadable;
    for (const SensorSearch::Attempt& a : report.unreadable)
        if (!unreadable.contains(a)) unreadable << a;
    for (const SensorSearch::Attempt& a : unreadable)
        more << Texts::SearchManyDevices.arg(a.port).arg(a.rate);
    // Each part a sentence of its own; a reason that ends one already keeps its own stop.
    const QChar stop(0x3002);
    for (const QString& part : more)
        text += part.endsWith(stop) ? part : part + stop;
    return text;
}
