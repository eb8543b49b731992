#pragma once

// The status bar at the window's foot: the outcome of the last reply and the port's state.

#include <QWidget>
#include <array>

class QLabel;

// A status bar of three fixed-width panels along the window's bottom edge.
class StatusPanels : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kHeight = 19;
    explicit StatusPanels(QWidget* parent = nullptr);

    QString panelText(int index) const;
    void setPanelText(int index, const QString& text);

  private:
    std::array<QLabel*, 3> panels_{};
};
