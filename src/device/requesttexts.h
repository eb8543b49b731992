#pragma once

// What the first status panel says when a request ends without its reply: no reply within the
// deadline, or a refusal (an exception reply) from the sensor.

#include "device/request.h"
#include "device/sensorsearch.h"

#include <QString>

// The request as the technician knows it ("状态查询", "总层数设置" …).
QString RequestName(const SensorRequest& request);
// An exception code's meaning: 01 illegal function … 04 device failure; any other by code.
QString ExceptionMeaning(quint8 code);

// No reply within the deadline, with what to check.
QString NoReplyText(const SensorRequest& request);
// The sensor refused the request.
QString RefusalText(const SensorRequest& request, quint8 code);

// An upload that stopped: `acknowledged` of `total` layers are in the sensor.
QString UploadStalledText(int acknowledged, int total);
QString UploadRefusedText(int acknowledged, int total, const SensorRequest& request, quint8 code);

// How a search for the sensor ended without a find, for its box: a line for each port in the
// order tried (no answer at any rate, or the rates whose answers could not be read), then each
// port that did not open with its reason, and what to check.
QString SearchEndText(const SensorSearch::Report& report);
