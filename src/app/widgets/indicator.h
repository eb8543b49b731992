#pragma once

#include <QColor>
#include <QWidget>

inline const QColor clLime{0, 255, 0};
inline const QColor clSilver{192, 192, 192};
inline const QColor clGreen{0, 128, 0};

// A circle or rectangle with a fill colour and a white outline. Handlers read the fill to
// learn state (the lime of a running discovery), so it is kept exactly as set.
class Indicator : public QWidget {
    Q_OBJECT
  public:
    enum class Kind { Rectangle, Circle };
    explicit Indicator(Kind kind, QWidget* parent = nullptr);

    QColor brushColor() const { return brush_; }
    void setBrushColor(const QColor& color);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Kind kind_;
    QColor brush_ = clSilver;
};
