#pragma once

// The port list's drop-down.

#include <QComboBox>

// A choice list that says when its drop-down is about to open, so that the ports can be read
// again first: an adapter may have been plugged in while the list already had the focus.
class PortListCombo : public QComboBox {
    Q_OBJECT
  public:
    using QComboBox::QComboBox;
    void showPopup() override;

  signals:
    void aboutToOpen();
};
