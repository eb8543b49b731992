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
    // Every answer clears the first panel: the same text again changes nothing to place.
    if (panel->text() == text) return;
    panel->setText(text);
    placePanels();
}

void StatusPanels::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placePanels();
}

int StatusPanels::neededWidth(int index) const {
    // The text, its frame, the label's indent (half an "x" on each side of a framed label) and
    // the pixel each panel leaves to either side.
    const QLabel* panel = panels_.at(index);
    const QFontMetrics metrics = panel->fontMetrics();
    return metrics.horizontalAdvance(panel->text()) + 2 * panel->frameWidth() +
           metrics.horizontalAdvance(QLatin1Char('x')) + 4;
}

void StatusPanels::placePanels() {
    // The second and third widen for their texts (a long port name at a high rate); the first
    // takes what its text needs of the room they leave.
    std::array<int, 3> widths{};
    for (int i = 1; i < 3; ++i)
        widths[i] = qMax(kWidths[i], neededWidth(i));
    const int needed = neededWidth(0);
    const int room = width() - widths[1] - widths[2];
    widths[0] = qMax(kWidths[0], qMin(needed, room));
    QLabel* first = panels_[0];
    first->setToolTip(needed > widths[0] ? first->text() : QString());
    int x = 0;
    for (int i = 0; i < 3; ++i) {
        panels_[i]->setGeometry(x, 1, widths[i] - 2, kHeight - 2);
        x += widths[i];
    }
}
