#include "app/trafficlog.h"

#include "app/form.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextBlock>

QString LogLine(const QString& prefix, const QByteArray& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    QString line;
    line.reserve(prefix.size() + bytes.size() * 3);
    line += prefix;
    for (const char c : bytes) {
        const auto b = static_cast<quint8>(c);
        line += QLatin1Char(kDigits[b >> 4]);
        line += QLatin1Char(kDigits[b & 0x0F]);
        line += QLatin1Char(' ');
    }
    return line;
}

namespace {
// Adds a line at the end and repaints only that line. Left to itself the edit also repaints
// the line above, whose text and pixels do not change (the scroll that makes room moves them
// up in the window's buffer), and any line partly inside the lower edge: three lines a poll
// instead of one. The document holds the line when this returns; only the painting differs.
void appendLine(QPlainTextEdit& log, const QString& line) {
    // The text cursor and a selection may move into the new line, and then the line above
    // changes too: left to the edit.
    if (log.hasFocus() || log.textCursor().hasSelection()) {
        log.appendPlainText(line);
        return;
    }
    QAbstractTextDocumentLayout* layout = log.document()->documentLayout();
    const bool wasBlocked = layout->blockSignals(true);
    log.appendPlainText(line);
    layout->blockSignals(wasBlocked);
    // From the top of the new line's first row to the bottom of its last (a long chunk wraps),
    // in the viewport's coordinates after any scroll.
    QTextCursor cursor(log.document()->lastBlock());
    const QRect first = log.cursorRect(cursor);
    cursor.movePosition(QTextCursor::EndOfBlock);
    const QRect last = log.cursorRect(cursor);
    QWidget* viewport = log.viewport();
    viewport->update(QRect(0, first.top(), viewport->width(), last.bottom() - first.top() + 1));
}

void append(Form& f, const QString& prefix, const QByteArray& bytes) {
    appendLine(*f.logView, LogLine(prefix, bytes));
}
} // namespace

void logRequest(Form& f, const QByteArray& bytes) {
    append(f, kSentPrefix, bytes);
}
void logFrame(Form& f, const QByteArray& bytes) {
    append(f, kSentPrefix, bytes);
}
void logChunk(Form& f, const QByteArray& bytes) {
    append(f, kReceivedPrefix, bytes);
}
void clearLog(Form& f) {
    f.logView->clear();
}
