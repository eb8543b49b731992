#pragma once

// The commissioning report (调试报告) as a document: one A4 PDF with its text embedded and
// searchable, or the same content as one self-contained HTML file. Written with Qt GUI alone
// (QTextDocument printed onto a QPdfWriter), so it needs nothing the packages do not carry.

#include "device/report.h"
#include "device/runrecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Everything the report shows.
struct ReportContent {
    ReportFacts facts;
    ReportVerdict verdict; // JudgeReport(facts)
    ReportFields fields;
    QDateTime madeAt;
    QString tool;                // the program's name and version
    QString port, rate, address; // as used for the read
    QStringList modeNames, typeNames; // the window's choices of 检测模式 and 传感器类型, by index
    const RunRecord* record = nullptr; // the runs' record, for their pictures
};

// A picture of a run in the report.
struct ReportPicture {
    QString caption;
    QImage image;
};

// The newest clean run each way, as the run curve draws them (up first).
QList<ReportPicture> ReportPictures(const ReportContent& content);

// The report as HTML; each picture's <img> takes its source from `source(index)`. For a
// browser, or for QTextDocument.
QString ReportHtmlText(const ReportContent& content, const QList<ReportPicture>& pictures,
                       const std::function<QString(int)>& source, bool forBrowser);

// The report as an A4 PDF, and as one HTML file with its pictures inside (PNG data).
QByteArray ReportPdf(const ReportContent& content);
QByteArray ReportHtml(const ReportContent& content);

// The report's typeface: a CJK face the system has (Noto Sans CJK on Linux, which the package
// depends on; Microsoft YaHei on Windows, which every Windows has).
QFont ReportFont(int pointSize, bool bold = false);

// Qt's PDF writer names each glyph in the text layer by the lowest code point that the font
// maps to it. CJK fonts map many ideographs and their radicals (U+2E80..U+2FDF) to one glyph,
// so 止, 示, 行 or 门 would be found or copied as ⽌, ⽰, ⾏ or ⻔. Puts back, in the PDF's
// ToUnicode maps, each character of `text` that such a glyph was drawn for. Every change keeps
// the length, so the file's offsets stay as they are.
QByteArray WithTextAsWritten(QByteArray pdf, const QString& text, const QList<QFont>& fonts);
