#pragma once

// Where the window opens: its designed place where that fits the screen, else inside it.

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <optional>

class QWidget;

// The window's client rectangle for `wanted` on a screen whose free area (without task bars)
// is `available`; `frame` is what the window system draws around it. `wanted` as it is where
// it fits with its frame; otherwise moved inside, and cut to the area where it is larger.
QRect FitToScreen(const QRect& wanted, const QMargins& frame, const QRect& available);

// Where the window opens among the screens' free areas (the primary one first): at
// `remembered` where the window, cut to that screen, then lies wholly on one; otherwise the
// designed place fitted to the screen that holds its centre (or the primary one).
QRect OpeningGeometry(const QRect& designed, std::optional<QPoint> remembered,
                      const QMargins& frame, const QList<QRect>& availableAreas);

// Gives `window` its opening geometry on the screens it has now.
void PlaceOnScreen(QWidget& window, const QRect& designed, std::optional<QPoint> remembered);
