#pragma once

#include <QByteArray>

struct Form;

// Fills portCombo with the ports found and selects the first (window creation, and every time
// the list gets the focus).
void fillPortList(Form& f);
// Opens or closes the port, as the port button offers.
void openOrClosePort(Form& f);
// Writes a byte string to the port; whether it was taken is nobody's concern.
void sendBytes(Form& f, const QByteArray& bytes);
// The line failed while open: show the port closed and tell the technician.
void reportLineFault(Form& f);

// Shows the port button's caption for an open ("关闭串口") or a closed ("打开串口") port; the
// button acts as its caption says.
void ShowPortButton(Form& f, bool open);
// Shows the port as closed: indicators silver (which also ends a running discovery), caption
// "打开串口", panel 1 the closed text.
void showPortClosed(Form& f);
