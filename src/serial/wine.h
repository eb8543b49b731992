#pragma once

// Whether this Windows program runs under Wine rather than on Windows. Always false elsewhere.
bool RunningUnderWine();
