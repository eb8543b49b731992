#pragma once

// The status bar at the window's foot: the outcome of the last reply and the port's state.

#include <QWidget>
#include <array>

class QLabel;

// A status bar of three panels along the window's bottom edge, 180, 240 and 200 pixels wide.
// Each widens when its text needs it: the second and third always (a long port name at a high
// rate), the first (a request without reply, a refusal) up to what the bar holds beside the
// other two, which move along; a text wider still is cut, and whole in its tool tip.
class StatusPanels : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kHeight = 19;
    static constexpr std::array<int, 3> kWidths{180, 240, 200};
    explicit StatusPanels(QWidget* parent = nullptr);

    QString panelText(int index) const;
    void setPanelText(int index, const QString& text);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    int neededWidth(int index) const;
    void placePanels();
    std::array<QLabel*, 3> panels_{};
};
