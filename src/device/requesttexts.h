#pragma once

// What the first status panel says when a request ends without its reply: no reply within the
// deadline (with what was heard instead), a refusal (an exception reply) from the sensor, or
// the port closed under it.

#include "device/request.h"
#include "device/sensorsearch.h"
#include "protocol/exchange.h"

#include <QString>

// The request as the technician knows it ("状态查询", "总层数设置" …).
QString RequestName(const SensorRequest& request);
// An exception code's meaning: 01 illegal function … 04 device failure; any other by code.
QString ExceptionMeaning(quint8 code);

// No reply within the deadline, with what was heard instead and what to check.
QString NoReplyText(const SensorRequest& request, const Heard& heard = {});
// The sensor refused the request.
QString RefusalText(const SensorRequest& request, quint8 code);
// The port closed before the request was answered.
QString DroppedText(const SensorRequest& request);

// An upload that stopped: `acknowledged` of `total` layers are in the sensor.
QString UploadStalledText(int acknowledged, int total, const Heard& heard = {});
QString UploadRefusedText(int acknowledged, int total, const SensorRequest& request, quint8 code);
QString UploadDroppedText(int acknowledged, int total);

// How a search for the sensor ended without a find, for its box: a line for each port in the
// order tried (no answer at any rate, or the rates whose answers could not be read), then each
// port that did not open with its reason, and what to check.
QString SearchEndText(const SensorSearch::Report& report);
