#pragma once
// Reading a PDF back as its reader does, with poppler's tools (pdftotext, pdffonts, pdfimages
// from poppler-utils, which scripts/install-deps installs).

#include "common/showntexts.h"

#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Runs a poppler tool on `pdf`; its standard output.
inline QString poppler(const QString& tool, const QStringList& arguments, const QByteArray& pdf) {
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) {
        qWarning("%s is missing: install poppler-utils (scripts/install-deps)", qPrintable(tool));
        return {};
    }
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("report.pdf")));
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) return {};
    file.close();
    QProcess p;
    // pdftotext writes to a file unless told "-"; the others print.
    QStringList all = arguments + QStringList{file.fileName()};
    if (tool == QLatin1String("pdftotext")) all << QStringLiteral("-");
    p.start(program, all);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline QString pdfText(const QByteArray& pdf) {
    return poppler(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8")},
                   pdf);
}

inline QString withoutBlanks(QString text) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return text.remove(blanks);
}

// The pictures the PDF holds (pdfimages lists them under a two-line heading).
inline qsizetype pdfPictureCount(const QByteArray& pdf) {
    const QStringList lines = poppler(QStringLiteral("pdfimages"), {QStringLiteral("-list")}, pdf)
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.size() - 2;
}

// The layer → floor pairs of the report's floor table, as the page shows them row by row.
inline QMap<int, int> tableRows(const QByteArray& pdf) {
    const QString layout =
        poppler(QStringLiteral("pdftotext"),
                {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8")}, pdf);
    QMap<int, int> pairs;
    static const QRegularExpression row(QStringLiteral("^\\s*(-?\\d+(\\s+-?\\d+)*)\\s*$"));
    // From the table's first header to the next part; a page break between (its number, the
    // header again) holds no pair.
    const qsizetype from = layout.indexOf(Texts::ReportLayer);
    const qsizetype to = layout.indexOf(Texts::ReportRuns, from);
    if (from < 0 || to < 0) return pairs;
    for (const QString& line : layout.mid(from, to - from).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = row.match(line);
        if (!m.hasMatch()) continue;
        const QStringList numbers = m.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (qsizetype i = 0; i + 1 < numbers.size(); i += 2)
            pairs.insert(numbers.at(i).toInt(), numbers.at(i + 1).toInt());
    }
    return pairs;
}
