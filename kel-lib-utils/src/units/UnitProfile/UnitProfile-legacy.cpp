// The one-time import of the legacy units settings and the check of the firmware units.
#include "kel-lib-funzioni/src/funzioni.h"
#include "kel-lib-util-func/src/files/filesystem.h"
#include "kel-lib-util-func/src/text/number-text.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "kel-lib-utils/src/units/UnitProfile/UnitProfile.h"
#include "kel-lib-utils/src/units/UnitProfile/unit-conversion.h"
#include "kel-lib-xml-wrapper/src/ini-settings.h"
#include "logging/log.h"

#include <algorithm>
#include <map>
#include <memory>

namespace
{
constexpr int kMaxImportedSuffix = 1000;

// The first free name of path + "_imported", "_imported1", ...; empty when none is free.
std::wstring FreeImportedName(const std::wstring& path)
{
    for (int n = 0; n <= kMaxImportedSuffix; ++n)
    {
        const std::wstring target = path + L"_imported" + (n == 0 ? std::wstring() : std::to_wstring(n));
        if (IFileSystem::get_file_state(target) == 3)
            return target;
    }
    return std::wstring();
}
} // namespace

void CUnitProfile::ImportLegacyUnitsIniFile()
{
    // Imported only into a profile that can be stored: otherwise the choices would be taken from
    // the old file and then lost.
    if (!IFileSystem::FileExists(legacyIniPath) || !CanSave())
        return;
    // The file is claimed before anything is read from it: if it cannot be renamed it is left for
    // another time rather than imported at every start over the user's newer choices.
    const std::wstring claimed = FreeImportedName(legacyIniPath);
    if (claimed.empty() || !IFileSystem::RenameIfFree(legacyIniPath, claimed))
    {
        LogMessage(klog::kUtils, klog::kError, "CUnitProfile::ImportLegacyUnitsIniFile", L"Can't rename %s",
                   legacyIniPath.c_str());
        return;
    }

    std::unique_ptr<IGestoreIni> ini(IGestoreIni::createMe());
    if (!ini)
    {
        LogMessage(klog::kUtils, klog::kError, "CUnitProfile::ImportLegacyUnitsIniFile", L"Can't alloc memory");
        return;
    }
    if (!ini->Open(claimed))
    {
        // It cannot be read now: given back its name, it is imported another time.
        IFileSystem::RenameIfFree(claimed, legacyIniPath);
        return;
    }

    std::map<FID, std::wstring> units;
    std::map<FID, uint8_t> decimals;
    std::vector<std::wstring> ids;
    ini->ListSectionIds(L"Fus", ids);
    for (const std::wstring& id : ids)
    {
        const FID fid = WStringToInt(id);
        ini->SetSection(L"Fus", id);
        std::wstring unit;
        ini->GetString(L"UDM", unit);
        units[fid] = unit;
        decimals[fid] = static_cast<uint8_t>(GetFunzioni()->GetUnitDefaultDecimals(fid, unit));
    }
    ids.clear();
    ini->ListSectionIds(L"Fnd", ids);
    for (const std::wstring& id : ids)
    {
        const FID fid = WStringToInt(id);
        ini->SetSection(L"Fnd", id);
        uint32_t n = 0;
        ini->GetUInt(L"NDEC", n);
        const auto it = decimals.find(fid);
        if (it != decimals.end())
            it->second = static_cast<uint8_t>(n & 0xFFu);
    }
    for (const auto& [fid, unit] : units)
        WriteUnitAndDecimals(fid, std::string(), WStringToUtf8(unit), decimals[fid]);
}

void CUnitProfile::VerifyFirmwareUnitsSupport()
{
    std::vector<SQuantityUnitName> all;
    GetFunzioni()->ListAllUnits(all);
    std::vector<std::wstring> known;
    for (const SQuantityUnitName& pair : all)
    {
        ListUnitsOfQuantity(pair.phi, known);
        if (known.empty() || std::find(known.begin(), known.end(), pair.name) != known.end())
            continue;
        LogMessage(klog::kUtils, klog::kDebug, "CUnitProfile::VerifyFirmwareUnitsSupport",
                   L"FIRMWARE UNIT %s for %s is not included in Analysis Units", pair.name.c_str(),
                   GetQuantityName(pair.phi).c_str());
    }
}
