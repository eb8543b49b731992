#pragma once

// The coloured squares and circle that show the port, the discovery and the replies.

#include <QColor>
#include <QWidget>

inline const QColor clLime{0, 255, 0};
inline const QColor clSilver{192, 192, 192};
inline const QColor clGreen{0, 128, 0};

// A circle or rectangle with a fill colour and a white outline. It only shows: the state it
// stands for lives in the session.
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
