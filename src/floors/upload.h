#pragma once

#include "commands/requests.h"

struct Form;

inline constexpr int kMinTotalFloors = 1;
// The sensor holds one table register per layer.
inline constexpr int kMaxTotalFloors = kMaxLayers;

// "设置总层数": writes the total alone.
void writeTotalFloors(Form& f);
// "发送楼层配置": writes the total, then the table block by block.
void uploadFloorTable(Form& f);
// The hidden "设置总层数2": the total write whose acknowledgement starts the upload.
void writeTotalBeforeTable(Form& f);
// Acknowledgements of the total and of a block.
void TotalAcknowledged(Form& f);
void BlockAcknowledged(Form& f);
