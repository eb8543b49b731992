#pragma once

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
