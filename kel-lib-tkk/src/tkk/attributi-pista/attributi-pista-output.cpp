// Placeholder output so that the class links; its owner's version replaces this file.
#include "kel-lib-tkk/src/tkk/attributi-pista/attributi-pista.h"

#include <cfloat>

std::wstring& CAttributiPista::SaveTkkFile(std::wstring& out, const std::wstring&)
{
    out.clear();
    return out;
}

std::wstring& CAttributiPista::SaveAsNewTkkFile(std::wstring& out, const std::wstring&, bool)
{
    out.clear();
    return out;
}

void CAttributiPista::FillKmlTrackData(SKmlTrackData&, const STrackGeoLocation*) const {}

void CAttributiPista::FillPlacement(STrackPlacement&, const std::array<std::wstring, 3>*) const {}

bool CAttributiPista::IsSameTrack(const IAttributiPista*, double& distance, double, double, double) const
{
    distance = DBL_MAX;
    return false;
}

bool CAttributiPista::IsLastGateNear(const IAttributiPista*, double) const { return false; }
