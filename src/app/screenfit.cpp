#include "app/screenfit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>
#include <algorithm>

QRect FitToScreen(const QRect& wanted, const QMargins& frame, const QRect& available) {
    if (available.contains(wanted.marginsAdded(frame))) return wanted;
    const int frameWidth = frame.left() + frame.right();
    const int frameHeight = frame.top() + frame.bottom();
    const int width = std::min(wanted.width(), available.width() - frameWidth);
    const int height = std::min(wanted.height(), available.height() - frameHeight);
    // The frame's top-left corner moves just far enough to bring the whole frame inside.
    const int left = std::clamp(wanted.left() - frame.left(), available.left(),
                                available.left() + available.width() - (width + frameWidth));
    const int top = std::clamp(wanted.top() - frame.top(), available.top(),
                               available.top() + available.height() - (height + frameHeight));
    return {left + frame.left(), top + frame.top(), width, height};
}

QRect OpeningGeometry(const QRect& designed, std::optional<QPoint> remembered,
                      const QMargins& frame, const QList<QRect>& availableAreas) {
    if (availableAreas.isEmpty()) return designed;
    if (remembered) {
        for (const QRect& area : availableAreas) {
            const QRect there(*remembered, designed.size());
            const QRect fitted = FitToScreen(there, frame, area);
            if (fitted.topLeft() == there.topLeft()) return fitted;
        }
    }
    const auto holder =
        std::find_if(availableAreas.begin(), availableAreas.end(),
                     [&designed](const QRect& area) { return area.contains(designed.center()); });
    return FitToScreen(designed, frame,
                       holder != availableAreas.end() ? *holder : availableAreas.first());
}

void PlaceOnScreen(QWidget& window, const QRect& designed, std::optional<QPoint> remembered) {
    // The native window exists from here on, so that the platform can tell its frame (X11
    // tells it only once the window is shown: there the frame counts as none).
    window.winId();
    const QMargins frame =
        window.windowHandle() ? window.windowHandle()->frameMargins() : QMargins();
    QList<QRect> areas;
    if (QScreen* primary = QGuiApplication::primaryScreen()) areas << primary->availableGeometry();
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen()) areas << screen->availableGeometry();
    QRect geometry = OpeningGeometry(designed, remembered, frame, areas);
    if (geometry.size() != designed.size() && !areas.isEmpty()) {
        // A scroll bar takes room from the form: the window grows by it where the screen has
        // room, so that a form cut in one direction does not scroll in the other as well.
        const int bar = window.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &window);
        QRect wider = geometry;
        if (geometry.height() < designed.height()) wider.setWidth(designed.width() + bar);
        if (geometry.width() < designed.width()) wider.setHeight(designed.height() + bar);
        const auto holder = std::find_if(areas.begin(), areas.end(), [&geometry](const QRect& a) {
            return a.contains(geometry.center());
        });
        geometry = FitToScreen(wider, frame, holder != areas.end() ? *holder : areas.first());
    }
    window.setGeometry(geometry);
}
