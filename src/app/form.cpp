/*
 * Reads and sets the row of a choice list, with -1 standing for "no item chosen".
 */
#include "app/form.h"

#include <QComboBox>

int ItemIndex(const QComboBox* box) {
    const int index = box->currentIndex();
    if (index < 0) return -1;
    if (box->isEditable() && box->currentText() != box->itemText(index)) return -1;
    return index;
}

void SetItemIndex(QComboBox* box, int index) {
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}
