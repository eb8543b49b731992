#pragma once

// The port list's drop-down.

#include "serial/portlist.h"

#include <QComboBox>

class QStandardItemModel;
class QTreeView;

// The ports to choose from. Each entry's text is the port's name: what is chosen, opened and
// remembered, and what the closed list shows. The drop-down shows beside each name, in a second
// column, what the system tells of the adapter behind it; the entry's tool tip, and the list's
// own for the chosen entry, give both. It also says when its drop-down is about to open, so
// that the ports can be read again first: an adapter may have been plugged in while the list
// already had the focus.
class PortListCombo : public QComboBox {
    Q_OBJECT
  public:
    explicit PortListCombo(QWidget* parent = nullptr);

    // Lists `ports` in their order, in place of the entries before.
    void setPorts(const QList<PortInfo>& ports);
    // The chosen port's name with its description, as its tool tip shows it; the bare name for
    // an entry without one.
    QString currentLabel() const;
    // The second column's text of entry `index`.
    QString descriptionText(int index) const;

    void showPopup() override;

  signals:
    void aboutToOpen();

  private:
    void fitViewToColumns();
    void showChosenTip();

    QStandardItemModel* model_;
    QTreeView* view_;
};
