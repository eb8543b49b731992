// 自动连接: the session's side of the search for the sensor. The search has the line while it
// runs; a find leaves the port open, and the session reads the configuration and the status
// from it as the two buttons would.

#include "device/sensorsession.h"

#include "common/errors.h"
#include "device/requesttexts.h"

void SensorSession::showSearch(bool running) {
    emit searchRunningChanged(running);
}

void SensorSession::autoConnect() {
    if (search_.running()) {
        stopAutoConnect();
        return;
    }
    // Polling would only be refused while the search has the line.
    stopPolling();
    if (discovery_.running()) {
        discovery_.stop();
        showDiscovery(false);
    }
    line_->close();
    lineDropped();
    const QStringList ports = inputs_.portNames();
    if (ports.isEmpty()) {
        showPortClosed();
        emit outcomeShown(Texts::SearchNoPorts);
        return;
    }
    // A rate that is no number is no choice: the eight are tried all the same.
    qint32 chosenRate = 0;
    try {
        chosenRate = StrToInt(inputs_.baudRateText());
    } catch (const ConversionError&) {
    }
    emit portOpenChanged(false);
    showPortButton(false);
    showSearch(true);
    search_.start(SensorSearch::Order(ports, inputs_.portName(), SensorSearch::kRates, chosenRate));
}

void SensorSession::stopAutoConnect() {
    if (!search_.running()) return;
    endSearch();
    emit outcomeShown(Texts::SearchStopped);
}

void SensorSession::endSearch() {
    search_.stop();
    showSearch(false);
    showPortClosed();
    emit searchProgress(0, 0);
}

void SensorSession::searchTrying(const QString& port, qint32 rate, int done, int total,
                                 bool slowPass) {
    emit searchProgress(done, total);
    const QString text = slowPass ? Texts::SearchTryingSlowly : Texts::SearchTrying;
    emit outcomeShown(text.arg(port).arg(rate).arg(done + 1).arg(total));
}

void SensorSession::sensorFound(const QString& port, qint32 rate, quint8 address) {
    showSearch(false);
    emit searchProgress(0, 0);
    const QString rateText = QString::number(rate);
    const QString addressText = IntToHex(address, 2);
    // The port and rate lists show what was found, as if chosen; the session reads them.
    emit searchFound(port, rateText);
    lineDropped();
    showPortOpened(port, rateText);
    addressBeforeQuery_.reset();
    emit addressShown(addressText);
    const QString found = Texts::SearchFound.arg(port, rateText, addressText);
    emit outcomeShown(found);
    readConfiguration();
    pollOnce();
    // The configuration's reply blanks the panel; the status reply's effect shows this again.
    announce_ = found;
}

void SensorSession::sensorNotFound(const SensorSearch::Report& report) {
    showSearch(false);
    emit searchProgress(0, 0);
    showPortClosed();
    // The panel names the end; what each port did is a list, in a box where it reads whole.
    emit outcomeShown(Texts::SearchNotFound);
    emit promptRequested(SearchEndText(report));
}
