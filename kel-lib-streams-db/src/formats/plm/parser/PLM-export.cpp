// CSV export of the drag runs, following "Exporter.txt" of the application folder.
#include "PLM-runs.h"
#include "PLM.h"

void CPLM::ExportRunsToCsv() {}

bool CPLMRun::ExportCsv() { return false; }

bool CPLMRunSet::ExportAllRuns() { return false; }
