#pragma once

#include <QByteArray>
#include <QString>

struct Form;

// "单次索取": one status request.
void pollOnce(Form& f);
// "自动索取": start polling.
void startPolling(Form& f);
// "关闭索取": stop polling; also run by the commands that await an answer.
void stopPolling(Form& f);
// A polling tick.
void pollTick(Form& f);
// A status reply: indicator, current floor and running state.
void StatusReply(Form& f, const QByteArray& reply);

// The floor as displayed: 0..100 as is, 101..255 as the byte minus 256.
int DisplayedFloor(quint8 byte);
// The running state as shown: "停止", "上行", "下行", or "XX".
QString RunningStateText(quint8 byte);
