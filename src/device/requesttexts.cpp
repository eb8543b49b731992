/*
 * Turns requests that ended without their reply, stopped uploads and fruitless searches into text
 * for the technician. RequestName, ExceptionMeaning and heardText supply the pieces, and the other
 * functions set them into message templates. An empty result from heardText selects the template
 * that has no place for what was heard.
 */
#include "device/requesttexts.h"

#include "common/errors.h"
#include "common/showntexts.h"
#include "protocol/modbus.h"

namespace {

using Purpose = SensorRequest::Purpose;

// What was heard in place of the answer, in a few words; empty for nothing at all.
QString heardText(const Heard& heard) {
    switch (heard.kind) {
    case Heard::Kind::EchoOnly:
        return Texts::HeardEchoOnly;
    case Heard::Kind::Junk:
        return Texts::HeardJunk;
    case Heard::Kind::BadCrc:
        return Texts::HeardBadCrc;
    case Heard::Kind::CutAnswer:
        return Texts::HeardCutAnswer;
    case Heard::Kind::OtherDevice:
        return Texts::HeardOtherDevice.arg(IntToHex(heard.address, 2));
    case Heard::Kind::Nothing:
        break;
    }
    return {};
}

} // namespace

QString RequestName(const SensorRequest& request) {
    switch (request.purpose) {
    case Purpose::StatusRead:
        return Texts::StatusQuery;
    case Purpose::ConfigurationRead:
        return Texts::ConfigurationRead;
    case Purpose::AddressQuery:
    // A search's probe is the same query on the line, so it shares the name.
    case Purpose::SearchProbe:
        return Texts::AddressQuery;
    case Purpose::TotalWrite:
        return Texts::TotalWrite;
    case Purpose::DetectionModeWrite:
        return Texts::DetectionModeWrite;
    case Purpose::SensorTypeWrite:
        return Texts::SensorTypeWrite;
    case Purpose::AddressWrite:
        return Texts::AddressWrite;
    case Purpose::BaudWrite:
        return Texts::BaudWrite;
    case Purpose::TableBlock:
        return Texts::TableWrite;
    // The rate probe has no name of its own and gets the general one.
    case Purpose::RateProbe:
        break;
    }
    return Texts::OtherRequest;
}

// Codes 1 to 4 are the standard Modbus exceptions. For others the text is generic, but both
// refusal messages also give the code in hex, so it can still be identified.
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

QString NoReplyText(const SensorRequest& request, const Heard& heard) {
    const QString what = heardText(heard);
    // A broadcast reaches any address: only the line and its rate can be wrong.
    if (request.isBroadcast())
        return what.isEmpty() ? Texts::NoReplyToBroadcast.arg(RequestName(request))
                              : Texts::NoReplyToBroadcastHeard.arg(RequestName(request), what);
    // A request to one address can also go unanswered because the sensor has another address,
    // hence the separate wording.
    return what.isEmpty() ? Texts::NoReply.arg(RequestName(request))
                          : Texts::NoReplyHeard.arg(RequestName(request), what);
}

QString RefusalText(const SensorRequest& request, quint8 code) {
    return Texts::Refused.arg(RequestName(request), ExceptionMeaning(code), IntToHex(code, 2));
}

QString DroppedText(const SensorRequest& request) {
    return Texts::Dropped.arg(RequestName(request));
}

QString UploadStalledText(int acknowledged, int total, const Heard& heard) {
    const QString what = heardText(heard);
    if (what.isEmpty()) return Texts::UploadStalled.arg(acknowledged).arg(total);
    // The form of arg() that takes several strings fills all places in one pass, so a percent sign
    // in an inserted text is not taken for a place marker. It accepts strings only, hence
    // QString::number.
    return Texts::UploadStalledHeard.arg(QString::number(acknowledged), QString::number(total),
                                         what);
}

QString UploadRefusedText(int acknowledged, int total, const SensorRequest& request, quint8 code) {
    // A table block is named by its first and last layer, both included: first layer 16 with a
    // count of 8 reads 16 to 23. Other requests go by their usual name.
    const QString what = request.purpose == Purpose::TableBlock
                             ? Texts::UploadBlock.arg(request.firstLayer())
                                   .arg(request.firstLayer() + request.count - 1)
                             : RequestName(request);
    return Texts::UploadRefused.arg(QString::number(acknowledged), QString::number(total), what,
                                    ExceptionMeaning(code), IntToHex(code, 2));
}

QString UploadDroppedText(int acknowledged, int total) {
    return Texts::UploadDropped.arg(acknowledged).arg(total);
}

QString SearchEndText(const SensorSearch::Report& report) {
    QStringList lines = {Texts::SearchReport};
    for (const QString& port : report.portsTried) {
        QStringList rates;
        // Collects this port's rates in the order they were tried, each once: unreadable answers
        // at 9600, 19200 and 9600 again give 9600 and 19200.
        for (const SensorSearch::Attempt& a : report.unreadable)
            if (a.port == port && !rates.contains(QString::number(a.rate)))
                rates << QString::number(a.rate);
        // A port without unreadable attempts is reported as silent, so the report has to come from
        // a search that found no sensor.
        lines << (rates.isEmpty()
                      ? Texts::SearchPortSilent.arg(port)
                      : Texts::SearchPortUnreadable.arg(port, rates.join(Texts::ListSeparator)));
    }
    for (const SensorSearch::Report::Skipped& skipped : report.skipped)
        lines << Texts::SearchPortNotOpened.arg(skipped.port, skipped.reason);
    // The advice appears only if at least one port was tried; otherwise the reasons for the ports
    // that did not open stand alone.
    if (!report.portsTried.isEmpty()) lines << Texts::SearchAdvice;
    return lines.join(QLatin1Char('\n'));
}
