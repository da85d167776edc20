// Boost-limit compliance of the drag runs, following "FIA.txt" of the application folder.
#include "PLM-runs.h"
#include "PLM.h"

void CPLM::AddBoostComplianceRows() {}

bool CPLM::ComputeBoostComplianceRow(int /*row*/, int /*kind*/) { return false; }

bool CPLMRun::ComputeBoostCompliance(int, int, int, int, int, int) { return false; }

bool CPLMRunSet::ComputeBoostCompliance(int, int, int, int, int, int) { return false; }
