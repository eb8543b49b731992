#include "commands/address.h"

#include "app/form.h"
#include "app/trafficlog.h"
#include "common/errors.h"
#include "protocol/hexcodec.h"
#include "protocol/modbus.h"
#include "serial/commport.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

// The register writes that give the sensor a new address or baud rate, before their value.
const QString kNewAddressWrite = QStringLiteral("06 00 10 00");
const QString kNewBaudWrite = QStringLiteral("06 00 11 00");

// Appends the CRC to the frame a hex text describes and writes it directly to the port. A
// text that is no well-formed hex leaves nothing to write; the log still shows the attempt.
void writeFrameText(Form& f, const QString& frameText) {
    const QString crc = CrcText(CRC16(kCrcSeed, HexStrToBytes(frameText)));
    const QByteArray frame = HexStrToBytes(frameText + QLatin1Char(' ') + crc);
    f.port->write(frame);
    logFrame(f, frame);
}

// A single-register write to the sensor's last known address: `write` is the function and
// register, `value` the hex text typed or chosen. A value that is no well-formed hex is left
// as it stands and spoils the frame, so that nothing is written.
void writeToSensor(Form& f, const QString& write, QString value) {
    HexStrCheck(value);
    writeFrameText(f, IntToHex(f.state.TemplateAddress, 2) + QLatin1Char(' ') + write +
                          QLatin1Char(' ') + value);
}

} // namespace

void queryAddress(Form& f) {
    f.addressEdit->clear();
    const QByteArray query = ReadRequest(0x00, Reg::DeviceAddress, 1);
    f.port->write(query);
    logFrame(f, query);
}

void writeNewAddress(Form& f) {
    QString value = f.newAddressEdit->text();
    // The field shows its text as it goes on the line ("5" becomes "05").
    HexStrCheck(value);
    f.newAddressEdit->setText(value);
    writeToSensor(f, kNewAddressWrite, value);
}

void writeNewBaudRate(Form& f) {
    writeToSensor(f, kNewBaudWrite, QString::number(ItemIndex(f.newBaudCombo)));
}

void AddressReply(Form& f, quint8 address) {
    f.addressEdit->setText(IntToHex(address, 2));
    f.state.TemplateAddress = address;
}
