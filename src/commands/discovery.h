#pragma once

struct Form;

// Marks a discovery as running or not, and paints its indicator lime or silver.
void ShowDiscovery(Form& f, bool running);
// "波特率查询": starts a baud-rate discovery, or starts it over.
void startBaudDiscovery(Form& f);
// One discovery step: the next rate.
void discoveryStep(Form& f);
// The sensor answered with the index under test.
void BaudFound(Form& f);
