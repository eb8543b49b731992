#include "app/widgets/indicator.h"

#include <QPainter>

Indicator::Indicator(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
    // The rectangle covers every pixel of the widget, so a change of colour need not repaint
    // the group box behind it first (its frame and background, redrawn on every reply while
    // polling). The circle leaves the corners to the parent.
    setAttribute(Qt::WA_OpaquePaintEvent, kind_ == Kind::Rectangle);
}

void Indicator::setBrushColor(const QColor& color) {
    if (brush_ == color) return;
    brush_ = color;
    update();
}

void Indicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, kind_ == Kind::Circle);
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(brush_);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (kind_ == Kind::Circle)
        p.drawEllipse(r);
    else
        p.drawRect(r);
}
