// The side files of the application folder that a read answers once its rows are loaded: the
// boost-limit compliance rows of "FIA.txt", the limiter row of "VOR-limiter.txt" and the CSV export
// of "Exporter.txt". The run set computes them, run by run (PLMRun-boost.cpp, PLMRun-limiter.cpp,
// PLMRun-export.cpp); the run set, the math-channel definitions and the derived channels are in
// PLM-math.cpp.
#include <algorithm>
#include <exception>

#include "kel-lib-streams-db/src/formats/plm/parser/PLM.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PLMRun.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/PlmSideFiles.h"
#include "kel-lib-util-func/src/files/filesystem.h"

bool CPLM::HasSideFile(std::wstring_view name) const
{
    // Without an application folder the name alone would be looked for in the current folder.
    return !applicationFolder_.empty() && IFileSystem::FileExists(plm_side::SideFilePath(applicationFolder_, name));
}

void CPLM::AddSideFileChannels()
{
    AddBoostComplianceRows();
    AddLimiterRow();
    ExportRunsToCsv();
}

void CPLM::AddBoostComplianceRows()
{
    if (!HasSideFile(L"FIA.txt"))
        return;
    // Every added row reloads the calculated rows: once the last is in, the flag row's
    // computation finds and fills the other five.
    for (int kind = 6; kind <= 11; ++kind)
        AssicuraPresenzaCanaleMatematico(kind, 1);
}

bool CPLM::ComputeBoostComplianceRow(int row, int kind)
{
    if (kind != 6)
        return true;
    // Without an application folder there are no side files: nothing is read or written relative
    // to the current folder.
    if (applicationFolder_.empty())
        return false;
    const std::wstring output = plm_side::SideFilePath(applicationFolder_, L"FIA_comp_output.txt");
    if (IFileSystem::FileExists(output))
        IFileSystem::RemoveFile(output);
    int rows[12];
    std::fill(std::begin(rows), std::end(rows), -1);
    for (int r = PhysicalCount(); r < RowCount(); ++r)
    {
        const int16_t k = plm::Get<int16_t>(ChannelRecord(r), plm::chan::kCalcKind);
        if (k >= 7 && k <= 11)
            rows[k] = r;
    }
    return !runSet_ || runSet_->ComputeBoostCompliance(row, rows[7], rows[8], rows[9], rows[10], rows[11]);
}

void CPLM::AddLimiterRow()
{
    if (HasSideFile(L"VOR-limiter.txt"))
        // A new row is computed as it is added; a row the file already held was computed with the
        // others: no second computation (and note) here.
        AssicuraPresenzaCanaleMatematico(12, 0);
}

void CPLM::ExportRunsToCsv()
{
    if (!runSet_ || !HasSideFile(L"Exporter.txt"))
        return;
    // The export never changes the read's outcome: a run whose text cannot be held is not
    // exported.
    try
    {
        runSet_->ExportAllRuns();
    }
    catch (const std::exception&)
    {
    }
}
