#include "resstatistics.h"

ResStatistics* gResStatistics = nullptr;

ResStatistics::ResStatistics() = default;

void ResStatistics::CheckDayChange() {}

void ResStatistics::AddResult(int, int, int, int) {}
