#include "app/widgets/statuspanels.h"

#include <QLabel>

StatusPanels::StatusPanels(QWidget* parent) : QWidget(parent) {
    for (int i = 0; i < 3; ++i) {
        auto* panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("statusPanels.Panel%1").arg(i));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setTextFormat(Qt::PlainText);
        panels_[i] = panel;
    }
    placePanels();
}

QString StatusPanels::panelText(int index) const {
    return panels_.at(index)->text();
}

void StatusPanels::setPanelText(int index, const QString& text) {
    QLabel* panel = panels_.at(index);
    panel->setText(text);
    if (index == 0) placePanels();
}

void StatusPanels::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placePanels();
}

void StatusPanels::placePanels() {
    // The text, its frame, the label's indent (half an "x" on each side of a framed label) and
    // the pixel each panel leaves to either side.
    QLabel* first = panels_[0];
    const QFontMetrics metrics = first->fontMetrics();
    const int needed = metrics.horizontalAdvance(first->text()) + 2 * first->frameWidth() +
                       metrics.horizontalAdvance(QLatin1Char('x')) + 4;
    const int room = width() - kWidths[1] - kWidths[2];
    const int firstWidth = qMax(kWidths[0], qMin(needed, room));
    first->setToolTip(needed > firstWidth ? first->text() : QString());
    int x = 0;
    for (int i = 0; i < 3; ++i) {
        const int w = i == 0 ? firstWidth : kWidths[i];
        panels_[i]->setGeometry(x, 1, w - 2, kHeight - 2);
        x += w;
    }
}
