#include "app/widgets/statuspanels.h"

#include <QLabel>

StatusPanels::StatusPanels(QWidget* parent) : QWidget(parent) {
    static constexpr std::array<int, 3> widths{180, 240, 200};
    int x = 0;
    for (int i = 0; i < 3; ++i) {
        auto* panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("statusPanels.Panel%1").arg(i));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setGeometry(x, 1, widths[i] - 2, kHeight - 2);
        panel->setTextFormat(Qt::PlainText);
        x += widths[i];
        panels_[i] = panel;
    }
}

QString StatusPanels::panelText(int index) const {
    return panels_.at(index)->text();
}

void StatusPanels::setPanelText(int index, const QString& text) {
    panels_.at(index)->setText(text);
}
