// Time over the rev limiter of the drag runs, following "VOR-limiter.txt" of the application
// folder.
#include "PLM-runs.h"
#include "PLM.h"

void CPLM::AddLimiterRow() {}

bool CPLMRun::ComputeLimiterTime(int /*row*/) { return false; }

bool CPLMRunSet::ComputeLimiterTime(int /*row*/) { return false; }
