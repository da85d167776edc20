// Placeholder loaders so that the class links; their owner's version replaces this file.
#include "kel-lib-tkk/src/tkk/attributi-pista/attributi-pista.h"

bool CAttributiPista::LoadKMBFile(const std::wstring&, bool, std::wstring& message)
{
    message.clear();
    return false;
}

bool CAttributiPista::LoadTKKFile(const std::wstring&, bool) { return false; }

bool CAttributiPista::LoadGPKFile(const std::wstring&, bool, std::wstring& message)
{
    message.clear();
    return false;
}

bool CAttributiPista::LoadWLMFile(const std::wstring&, bool, std::wstring& message)
{
    message.clear();
    return false;
}

bool CAttributiPista::LoadGPXFile(const std::wstring&, bool, std::wstring& message)
{
    message.clear();
    return false;
}

bool CAttributiPista::LoadKMLFile(const std::wstring&, bool, STrackDescription&, bool, bool, std::wstring& message)
{
    message.clear();
    return false;
}

bool CAttributiPista::SetOutlinePoints(const std::vector<SLatLon>&, bool, std::wstring& message)
{
    message.clear();
    return false;
}

bool CAttributiPista::SetOutline(const std::vector<SLatLon>&, double, double, double, double, std::wstring& message)
{
    message.clear();
    return false;
}

void CAttributiPista::ClearOutline()
{
    selectedLap_ = kNoLap;
    lapBoundaries_.clear();
    outline_.clear();
    localOutline_.clear();
}

void CAttributiPista::ReverseDirection() {}
