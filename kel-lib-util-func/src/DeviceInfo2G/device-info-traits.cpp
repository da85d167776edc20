/*
 * Answers what a device can do by passing its type code to shared type set functions, adding
 * stored flags, the display parameter, slave records or hardware text where the code alone does
 * not decide. The answers are worked out anew on each call, so they follow the identity and
 * settings last read. ApplyTypeGroupLmsu is the exception: it changes a stored flag and has to run
 * after the settings are read. The methods that fill lists differ in whether they clear them
 * first.
 */
#include "kel-lib-util-func/src/DeviceInfo2G/device-info.h"
#include "kel-lib-util-func/src/DeviceInfo2G/device-type-sets.h"
#include "logging/log.h"

namespace
{
// A slave unit may mark its record as one to leave out of the lists callers are given.
bool IsPassedOver(const SIdentityRecord& slave) { return (slave.flags & 0x01) != 0; }

// Appends without clearing, in the order of the slaves. A record must both lack the pass-over bit
// and have a device code that the given test accepts.
void AppendSlaves(const std::vector<SIdentityRecord>& slaves, bool (*wanted)(uint32_t),
                  std::vector<SIdentityRecord>& list)
{
    for (const SIdentityRecord& slave : slaves)
        if (!IsPassedOver(slave) && wanted(GetIdentityDeviceCode(slave)))
            list.push_back(slave);
}
} // namespace

bool CDeviceInfo2G::IsInTypeSetA() const { return TypeInSetA(TypeCode()); }
bool CDeviceInfo2G::IsInTypeSetAA() const { return IsInTypeSetAAByCode(TypeCode()); }
bool CDeviceInfo2G::IsInTypeSetB() const { return TypeInSetB(TypeCode()); }
bool CDeviceInfo2G::IsInTypeSetAB() const { return TypeInSetAB(TypeCode()); }
bool CDeviceInfo2G::IsInTypeSetAC() const { return TypeInSetAC(TypeCode()); }
bool CDeviceInfo2G::IsInTypeSetC() const { return TypeInSetC(TypeCode()); }
// Shares its test with IsInTypeSetAC, so changing TypeInSetAC changes both answers. The pairs AA
// and AI, T and TAgain, and AF and AG are tied together in the same way.
bool CDeviceInfo2G::IsInTypeSetAD() const { return TypeInSetAC(TypeCode()); }
bool CDeviceInfo2G::IsInTypeSetD() const { return TypeInSetD(TypeCode()); }
bool CDeviceInfo2G::IsInTypeSetE() const { return TypeInSetE(TypeCode()); }
bool CDeviceInfo2G::IsInTypeSetF() const { return TypeInSetF(TypeCode()); }
bool CDeviceInfo2G::IsInTypeSetG() const { return TypeInSetG(TypeCode()); }
bool CDeviceInfo2G::IsInTypeSetH() const { return TypeInSetH(TypeCode()); }
bool CDeviceInfo2G::IsInTypeSetI() const { return TypeInSetI(TypeCode()); }
bool CDeviceInfo2G::IsInTypeSetJ() const { return TypeInSetJ(TypeCode()); }
bool CDeviceInfo2G::IsInTypeSetK() const { return TypeInSetK(TypeCode()); }
bool CDeviceInfo2G::IsInTypeSetL() const { return TypeInSetL(TypeCode()); }
// Depends on a flag from the system settings as well as on the type, so the answer can change once
// those are read.
bool CDeviceInfo2G::IsInTypeSetAE() const { return TypeInSetAE(TypeCode(), systemFlags_[kTkkFlag]); }
// The display parameter takes part here: the same type code may answer differently after
// SetDispParam.
bool CDeviceInfo2G::IsInTypeSetN() const { return TypeInSetN(TypeCode(), dispParam_); }
bool CDeviceInfo2G::IsInTypeSetP() const { return TypeInSetP(TypeCode()); }
bool CDeviceInfo2G::IsInTypeSetQ() const { return TypeInSetQ(TypeCode()); }
bool CDeviceInfo2G::IsInTypeSetR() const { return TypeInSetR(TypeCode()); }
bool CDeviceInfo2G::IsInTypeSetS() const { return TypeInSetS(TypeCode()); }
bool CDeviceInfo2G::IsInTypeSetT() const { return TypeInSetT(TypeCode()); }
bool CDeviceInfo2G::IsInTypeSetU() const { return TypeInSetU(TypeCode()); }
bool CDeviceInfo2G::IsInTypeSetTAgain() const { return TypeInSetT(TypeCode()); }
bool CDeviceInfo2G::IsInTypeSetV() const { return TypeInSetV(TypeCode()); }
bool CDeviceInfo2G::IsInTypeSetW() const { return TypeInSetW(TypeCode()); }
bool CDeviceInfo2G::IsInTypeSetAF() const { return TypeInSetAF(TypeCode()); }
bool CDeviceInfo2G::IsInTypeSetX() const { return TypeInSetX(TypeCode()); }
bool CDeviceInfo2G::IsInTypeSetAG() const { return TypeInSetAF(TypeCode()); }
bool CDeviceInfo2G::IsInTypeSetAH() const { return TypeInSetAH(TypeCode()); }
bool CDeviceInfo2G::IsInTypeSetAI() const { return IsInTypeSetAAByCode(TypeCode()); }
bool CDeviceInfo2G::IsInTypeSetAJ() const { return TypeInSetAJ(TypeCode()); }
bool CDeviceInfo2G::IsInTypeSetY() const { return TypeInSetY(TypeCode()); }
bool CDeviceInfo2G::IsInTypeSetAK() const { return TypeInSetAK(TypeCode()); }

bool CDeviceInfo2G::IsInTypeSetM(std::vector<SIdentityRecord>* list) const
{
    const uint32_t code = TypeCode();
    const bool answer = TypeInSetN(code, dispParam_);
    // Without a list, or for a type that does not collect display slaves, the answer rests on type
    // and display parameter alone and a given list keeps its old contents.
    if (list == nullptr || !CollectsDisplaySlaves(code))
        return answer;
    list->clear();
    AppendSlaves(slaves_, IsDisplaySlaveCode, *list);
    // One matching slave is enough for true, even if the device itself would answer false. Passing
    // a list can therefore change the answer.
    return !list->empty() || answer;
}

bool CDeviceInfo2G::IsInTypeSetO(std::vector<SIdentityRecord>* list) const
{
    // Unlike IsInTypeSetM, this adds to what the list already holds and lets the slaves found have
    // no influence on the answer. A caller that reuses a list must empty it first.
    if (list != nullptr)
        AppendSlaves(slaves_, IsListedSlaveCode, *list);
    return TypeInSetO(TypeCode());
}

bool CDeviceInfo2G::PuoGestireWiFi() const
{
    const klog::Site site("DeviceInfo2G", "CDeviceInfo2G::PuoGestireWiFi");
    const uint32_t code = TypeCode();
    // The type code settles most of this; only FromHardware looks further, first at the current
    // connection and then at the hardware text.
    switch (WiFiCapabilityOf(code))
    {
    case WiFiCapability::FromHardware:
        // Reached through a network, the device's WiFi is evidently there.
        if (IsNetworkConnection())
            return true;
        LogMessage(klog::kUtilFunc, klog::kDebug, site, L"Hardware info: %s", hardwareInfo_.c_str());
        // Either marker will do, anywhere in the text, but case and spelling must match exactly.
        // An empty hardware text therefore ends in the error below and false.
        if (hardwareInfo_.find(L"WiFi=WF121") != std::wstring::npos ||
            hardwareInfo_.find(L"WiFi=blugiga") != std::wstring::npos)
            return true;
        LogMessage(klog::kUtilFunc, klog::kError, site, L"Bad hardware info: %s", hardwareInfo_.c_str());
        return false;
    case WiFiCapability::Yes: return true;
    case WiFiCapability::No: return false;
    case WiFiCapability::UnknownCode: break;
    }
    // Reached only for a code without a known capability, which is logged and treated as having no
    // WiFi.
    LogMessage(klog::kUtilFunc, klog::kError, site, L"Bad logger code %u", code);
    return false;
}

uint8_t CDeviceInfo2G::GetSgsFlag() const { return SgsFlagOf(TypeCode(), systemFlags_[kSgsFlag]); }

uint8_t CDeviceInfo2G::GetTkkSupport() const { return TkkSupportOf(TypeCode(), systemFlags_[kTkkFlag]); }

int32_t CDeviceInfo2G::GetTypeClass() const { return TypeClass(TypeCode()); }

bool CDeviceInfo2G::IsDeviceType(int32_t code) const
{
    // A negative code wraps to a large unsigned value, -1 to 4294967295, before it is compared.
    return IsDeviceTypeCode(TypeCode(), static_cast<uint32_t>(code));
}

void CDeviceInfo2G::GetMediaStorages(std::vector<SDeviceMediaStorage>& storages) const
{
    // The areas are added behind any entries already in storages, so calling this twice with one
    // vector lists them twice.
    for (const DeviceStorageArea& area : StorageAreasOf(TypeCode()))
        storages.push_back({area.recordedFolder, area.mediaFolder, area.displayName});
}

void CDeviceInfo2G::ApplyTypeGroupLmsu()
{
    // The flag is only raised here, not cleared: types outside set B keep what the settings gave
    // them.
    if (TypeInSetB(TypeCode()))
        systemFlags_[kLmsuOkFlag] = 1;
}
