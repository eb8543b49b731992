#include "app/widgets/portlistcombo.h"

void PortListCombo::showPopup() {
    emit aboutToOpen();
    QComboBox::showPopup();
}
