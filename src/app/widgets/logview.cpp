#include "app/widgets/logview.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>

LogView::LogView(QWidget* parent) : QPlainTextEdit(parent) {}

void LogView::appendLine(const QString& line) {
    // The text cursor and a selection may move into the new line, and then the line above
    // changes too: left to the edit.
    if (hasFocus() || textCursor().hasSelection()) {
        appendPlainText(line);
        return;
    }
    // Left to itself the edit also repaints the line above the new one, whose text and pixels
    // do not change (the scroll that makes room moves them up in the window's buffer), and the
    // rows below it: three lines for one. Its layout's signals ask for those repaints; they
    // are held while the line goes in, and the new line's rows are repainted instead.
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    const bool wasBlocked = layout->blockSignals(true);
    appendPlainText(line);
    layout->blockSignals(wasBlocked);
    // All rows of the line (a long chunk wraps), where the scroll has put them.
    const QRect rows =
        blockBoundingGeometry(document()->lastBlock()).translated(contentOffset()).toAlignedRect();
    viewport()->update(0, rows.top(), viewport()->width(), rows.height());
}
