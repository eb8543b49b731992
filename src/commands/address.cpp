#include "commands/address.h"

#include "app/dialogs.h"
#include "app/form.h"
#include "app/trafficlog.h"
#include "common/errors.h"
#include "protocol/hexcodec.h"
#include "serial/commport.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

// Normalises a field in place; a rejected text stays as it was, unreported, and later makes
// the whole frame text invalid, so that nothing is written.
void normaliseField(QLineEdit* field) {
    QString text = field->text();
    HexStrCheck(text);
    field->setText(text);
}

// Appends the CRC text of `frameText` and writes the frame directly to the port.
void writeTemplateFrame(Form& f, const QString& frameText, QLineEdit* crcField) {
    crcField->setText(CrcText(CRC16(kCrcSeed, HexStrToBytes(frameText))));
    const QByteArray frame = HexStrToBytes(frameText + QLatin1Char(' ') + crcField->text());
    f.Comm1->PortWrite(frame);
    MSG_SD_LST(f, frame);
}

// A single-register write built from an address field, a template and a value field.
void writeFromTemplate(Form& f, QLineEdit* address, QLineEdit* templ, QLineEdit* value,
                       QLineEdit* frameField, QLineEdit* crcField) {
    normaliseField(address);
    normaliseField(templ);
    normaliseField(value);
    frameField->setText(address->text() + QLatin1Char(' ') + templ->text() + QLatin1Char(' ') +
                        value->text());
    writeTemplateFrame(f, frameField->text(), crcField);
}

} // namespace

void Button4Click(Form& f) {
    f.Edit3->clear();
    QString query = f.Edit1->text();
    if (!HexStrCheck(query)) {
        f.dialogs->inputError(QStringLiteral("16进制输入格式有误！"));
        return;
    }
    f.Edit1->setText(query);
    writeTemplateFrame(f, f.Edit1->text(), f.Edit2);
}

void Button5Click(Form& f) {
    writeFromTemplate(f, f.Edit4, f.Edit5, f.Edit6, f.Edit8, f.Edit7);
}

void Button6Click(Form& f) {
    f.Edit13->setText(QString::number(ItemIndex(f.ComboBox1)));
    writeFromTemplate(f, f.Edit9, f.Edit12, f.Edit13, f.Edit15, f.Edit14);
}

void AddressReply(Form& f, quint8 address) {
    f.Edit3->setText(IntToHex(address, 2));
    f.Edit4->setText(f.Edit3->text());
    f.Edit9->setText(f.Edit3->text());
}
