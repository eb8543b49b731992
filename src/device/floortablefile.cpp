/*
 * Turns a floor table into CSV bytes and back. Reading is all or nothing: the first fault found
 * ends it with an error text and no floors, so a caller never holds part of a table. The path
 * reader screens the file and its size, then hands the bytes to the parser, which strips the mark
 * and line endings and checks the rows in order. A row's layer number must equal its position, so
 * the list's order alone carries the layers.
 */
#include "device/floortablefile.h"

#include "common/showntexts.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <optional>

namespace {

const QByteArray kBom = QByteArrayLiteral("\xEF\xBB\xBF");

QString lineError(qsizetype line, const QString& what) {
    return Texts::CsvLine.arg(QString::number(line), what);
}

// A field as a spreadsheet may save it: blanks around it and quotes around that are dropped.
QString field(QString text) {
    text = text.trimmed();
    // A lone quote both starts and ends the text; the length check leaves it in place, and it is
    // then refused as a header or number.
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        text = text.mid(1, text.size() - 2).trimmed();
    return text;
}

// A whole decimal number with an optional sign; digits only, so that "1.5", "1e3" or "0x10"
// are refused.
bool wholeNumber(const QString& text) {
    qsizetype i = 0;
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) i = 1;
    // An empty text or a sign alone has no digit for the loop to reject, so it is refused here.
    if (i >= text.size()) return false;
    for (qsizetype j = i; j < text.size(); ++j)
        if (text[j] < QLatin1Char('0') || text[j] > QLatin1Char('9')) return false;
    return true;
}

// The value of a whole number, or nothing when it lies outside [low, high].
std::optional<qint64> inRange(const QString& text, qint64 low, qint64 high) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    // The conversion also fails on digits beyond 64 bits, so an overlong number counts as out of
    // range.
    if (!ok || value < low || value > high) return std::nullopt;
    return value;
}

} // namespace

QByteArray FloorTableCsv(const FloorTable& floors) {
    QString text = Texts::CsvHeader + QStringLiteral("\r\n");
    for (qsizetype layer = 0; layer < floors.size(); ++layer)
        text += QString::number(layer) + QLatin1Char(',') + QString::number(floors.at(layer)) +
                QStringLiteral("\r\n");
    return kBom + text.toUtf8();
}

FloorTableReading ReadFloorTableCsv(const QByteArray& bytes) {
    const QByteArray body = bytes.startsWith(kBom) ? bytes.mid(kBom.size()) : bytes;
    QList<QByteArray> lines = body.split('\n');
    for (QByteArray& line : lines)
        if (line.endsWith('\r')) line.chop(1);
    // A last line ending is no line of its own, nor are empty lines behind the last row.
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    if (lines.isEmpty()) return {{}, lineError(1, Texts::CsvEmpty.arg(Texts::CsvHeader))};

    FloorTable floors;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype lineNo = i + 1;
        // Stateless: a character cut off at the end of the line counts as an error too.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(lines.at(i));
        if (decoder.hasError()) return {{}, lineError(lineNo, Texts::CsvNotUtf8)};
        const QStringList fields = text.split(QLatin1Char(','));
        if (i == 0) {
            const QStringList header = Texts::CsvHeader.split(QLatin1Char(','));
            if (fields.size() != 2 || field(fields.at(0)) != header.at(0) ||
                field(fields.at(1)) != header.at(1))
                return {{}, lineError(lineNo, Texts::CsvWrongHeader.arg(Texts::CsvHeader))};
            continue;
        }
        const qsizetype layer = i - 1;
        if (layer >= kMaxFloorTableLayers)
            return {{}, lineError(lineNo, Texts::CsvTooLong.arg(kMaxFloorTableLayers))};
        // Blank lines at the end are already gone, so a blank one here still has a row after it.
        if (text.trimmed().isEmpty())
            return {{}, lineError(lineNo, Texts::CsvEmptyLine.arg(layer))};
        if (fields.size() != 2) return {{}, lineError(lineNo, Texts::CsvNotTwoFields)};
        const QString layerText = field(fields.at(0));
        if (!wholeNumber(layerText))
            return {{}, lineError(lineNo, Texts::CsvLayerNotNumber.arg(layerText))};
        // The range holds just the expected layer: a gap, a repeat or an overlong number gives
        // nothing, which compares unequal. Leading zeros pass, so "02" is accepted for layer 2.
        if (inRange(layerText, layer, layer) != layer)
            return {{},
                    lineError(lineNo,
                              Texts::CsvLayerOutOfOrder.arg(QString::number(layer), layerText))};
        const QString floorText = field(fields.at(1));
        if (!wholeNumber(floorText))
            return {{}, lineError(lineNo, Texts::CsvFloorNotNumber.arg(floorText))};
        const std::optional<qint64> floor = inRange(floorText, kMinFloorInFile, kMaxFloorInFile);
        if (!floor)
            return {{},
                    lineError(lineNo, Texts::CsvFloorOutOfRange.arg(
                                          floorText, QString::number(kMinFloorInFile),
                                          QString::number(kMaxFloorInFile)))};
        floors << *floor;
    }
    if (floors.isEmpty()) return {{}, lineError(2, Texts::CsvNoFloors)};
    return {floors, {}};
}

FloorTableReading ReadFloorTableFile(const QString& path) {
    const QFileInfo info(path);
    // A folder exists too and may well be readable, so it is ruled out before the other checks.
    if (info.isDir()) return {{}, Texts::ReadFolder.arg(path)};
    if (!info.exists()) return {{}, Texts::ReadMissing.arg(path)};
    if (!info.isReadable()) return {{}, Texts::ReadDenied.arg(path)};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, Texts::ReadFailed.arg(path, file.errorString())};
    // One byte past the limit is enough to tell a file of exactly 65536 bytes from a larger one,
    // without loading the rest.
    const QByteArray bytes = file.read(kMaxFloorTableFileBytes + 1);
    // A failed read can return fewer bytes or none; checking here keeps a cut-off file from being
    // parsed as a whole one.
    if (file.error() != QFileDevice::NoError)
        return {{}, Texts::ReadFailed.arg(path, file.errorString())};
    if (bytes.size() > kMaxFloorTableFileBytes) return {{}, Texts::ReadTooLarge.arg(path)};
    return ReadFloorTableCsv(bytes);
}
