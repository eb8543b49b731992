#include "app/widgets/portlistcombo.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTreeView>

namespace {
constexpr int kNameColumn = 0;
constexpr int kDescriptionColumn = 1;
} // namespace

PortListCombo::PortListCombo(QWidget* parent)
    : QComboBox(parent), model_(new QStandardItemModel(0, 2, this)), view_(new QTreeView) {
    setModel(model_);
    setModelColumn(kNameColumn);
    view_->setHeaderHidden(true);
    view_->setRootIsDecorated(false);
    view_->setItemsExpandable(false);
    view_->setUniformRowHeights(true);
    view_->setAllColumnsShowFocus(true);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setView(view_); // the list takes the view over
    connect(this, &QComboBox::currentIndexChanged, this, &PortListCombo::showChosenTip);
}

void PortListCombo::setPorts(const QList<PortInfo>& ports) {
    clear();
    for (const PortInfo& port : ports) {
        auto* name = new QStandardItem(port.name);
        auto* description = new QStandardItem(PortDescription(port));
        const QString label = PortLabel(port);
        name->setToolTip(label);
        description->setToolTip(label);
        model_->appendRow({name, description});
    }
    fitViewToColumns();
    showChosenTip();
}

QString PortListCombo::currentLabel() const {
    const QString label = currentData(Qt::ToolTipRole).toString();
    return label.isEmpty() ? currentText() : label;
}

QString PortListCombo::descriptionText(int index) const {
    const QStandardItem* item = model_->item(index, kDescriptionColumn);
    return item ? item->text() : QString();
}

void PortListCombo::showPopup() {
    emit aboutToOpen();
    fitViewToColumns();
    QComboBox::showPopup();
}

// The drop-down is as wide as both columns need, and never narrower than the list itself; the
// description column takes the rest. (The columns' own widths will not do: the last one
// stretches with the view.)
void PortListCombo::fitViewToColumns() {
    const QAbstractItemView* view = view_; // the tree view keeps its override protected
    const int name = view->sizeHintForColumn(kNameColumn);
    const int description = view->sizeHintForColumn(kDescriptionColumn);
    view_->setColumnWidth(kNameColumn, name);
    const int frame = 2 * view_->frameWidth();
    const int bar = view_->verticalScrollBar()->sizeHint().width();
    view_->setMinimumWidth(qMax(width(), name + qMax(description, 0) + frame + bar));
}

void PortListCombo::showChosenTip() {
    setToolTip(currentIndex() >= 0 ? itemData(currentIndex(), Qt::ToolTipRole).toString()
                                   : QString());
}
