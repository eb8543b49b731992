#include "device/floortablefile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <optional>

namespace {

const QString kHeader = QStringLiteral("物理层,显示楼层");
const QByteArray kBom = QByteArrayLiteral("\xEF\xBB\xBF");

QString lineError(qsizetype line, const QString& what) {
    return QStringLiteral("第 %1 行：%2").arg(line).arg(what);
}

// A field as a spreadsheet may save it: blanks around it and quotes around that are dropped.
QString field(QString text) {
    text = text.trimmed();
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        text = text.mid(1, text.size() - 2).trimmed();
    return text;
}

// A whole decimal number with an optional sign; digits only, so that "1.5", "1e3" or "0x10"
// are refused.
bool wholeNumber(const QString& text) {
    qsizetype i = 0;
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) i = 1;
    if (i >= text.size()) return false;
    for (qsizetype j = i; j < text.size(); ++j)
        if (text[j] < QLatin1Char('0') || text[j] > QLatin1Char('9')) return false;
    return true;
}

// The value of a whole number, or nothing when it lies outside [low, high].
std::optional<qint64> inRange(const QString& text, qint64 low, qint64 high) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok || value < low || value > high) return std::nullopt;
    return value;
}

} // namespace

QByteArray FloorTableCsv(const FloorTable& floors) {
    QString text = kHeader + QStringLiteral("\r\n");
    for (qsizetype layer = 0; layer < floors.size(); ++layer)
        text +=
            QString::number(layer) + QLatin1Char(',') + QString::number(floors.at(layer)) +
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
    if (lines.isEmpty())
        return {{}, lineError(1, QStringLiteral("文件是空的，应有表头“%1”").arg(kHeader))};

    FloorTable floors;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype lineNo = i + 1;
        // Stateless: a character cut off at the end of the line counts as an error too.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(lines.at(i));
        if (decoder.hasError())
            return {{},
                    lineError(lineNo, QStringLiteral(
                                          "不是 UTF-8 文本（在表格程序中请另存为“CSV UTF-8”）"))};
        const QStringList fields = text.split(QLatin1Char(','));
        if (i == 0) {
            if (fields.size() != 2 || field(fields.at(0)) != QStringLiteral("物理层") ||
                field(fields.at(1)) != QStringLiteral("显示楼层"))
                return {{}, lineError(lineNo, QStringLiteral("表头应为“%1”").arg(kHeader))};
            continue;
        }
        const qsizetype layer = i - 1;
        if (layer >= kMaxFloorTableLayers)
            return {
                {},
                lineError(lineNo, QStringLiteral("楼层表最多 %1 层").arg(kMaxFloorTableLayers))};
        if (text.trimmed().isEmpty())
            return {{}, lineError(lineNo, QStringLiteral("空行，应为物理层 %1 的一行").arg(layer))};
        if (fields.size() != 2)
            return {{}, lineError(lineNo, QStringLiteral("应为两项：物理层,显示楼层"))};
        const QString layerText = field(fields.at(0));
        if (!wholeNumber(layerText))
            return {{}, lineError(lineNo, QStringLiteral("物理层“%1”不是整数").arg(layerText))};
        if (inRange(layerText, layer, layer) != layer)
            return {
                {},
                lineError(lineNo, QStringLiteral(
                                      "物理层应为 %1，此处为 %2（各层须从 0 起依次排列，不能缺层）")
                                      .arg(layer)
                                      .arg(layerText))};
        const QString floorText = field(fields.at(1));
        if (!wholeNumber(floorText))
            return {{}, lineError(lineNo, QStringLiteral("显示楼层“%1”不是整数").arg(floorText))};
        const std::optional<qint64> floor = inRange(floorText, kMinFloorInFile, kMaxFloorInFile);
        if (!floor)
            return {{},
                    lineError(lineNo, QStringLiteral("显示楼层 %1 超出范围（%2 至 %3）")
                                          .arg(floorText)
                                          .arg(kMinFloorInFile)
                                          .arg(kMaxFloorInFile))};
        floors << *floor;
    }
    if (floors.isEmpty()) return {{}, lineError(2, QStringLiteral("表头下没有楼层"))};
    return {floors, {}};
}

FloorTableReading ReadFloorTableFile(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir()) return {{}, QStringLiteral("“%1”是文件夹，不是文件").arg(path)};
    if (!info.exists()) return {{}, QStringLiteral("文件“%1”不存在").arg(path)};
    if (!info.isReadable()) return {{}, QStringLiteral("没有读取文件“%1”的权限").arg(path)};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("无法读取文件“%1”（%2）").arg(path, file.errorString())};
    const QByteArray bytes = file.read(kMaxFloorTableFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return {{}, QStringLiteral("无法读取文件“%1”（%2）").arg(path, file.errorString())};
    if (bytes.size() > kMaxFloorTableFileBytes)
        return {{}, QStringLiteral("文件“%1”太大，不是楼层表").arg(path)};
    return ReadFloorTableCsv(bytes);
}
