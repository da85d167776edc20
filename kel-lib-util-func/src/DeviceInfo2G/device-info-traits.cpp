#include "kel-lib-util-func/src/DeviceInfo2G/device-info.h"

// Placeholder answers until the type-code tables are in.
bool CDeviceInfo2G::IsInTypeSetA() const
{
    return false;
}

bool CDeviceInfo2G::IsInTypeSetAA() const
{
    return false;
}

bool CDeviceInfo2G::IsInTypeSetB() const
{
    return false;
}

bool CDeviceInfo2G::IsInTypeSetAB() const
{
    return false;
}

bool CDeviceInfo2G::IsInTypeSetAC() const
{
    return false;
}

bool CDeviceInfo2G::IsInTypeSetC() const
{
    return false;
}

bool CDeviceInfo2G::IsInTypeSetAD() const
{
    return false;
}

bool CDeviceInfo2G::IsInTypeSetD() const
{
    return false;
}

bool CDeviceInfo2G::IsInTypeSetE() const
{
    return false;
}

bool CDeviceInfo2G::IsInTypeSetF() const
{
    return false;
}

bool CDeviceInfo2G::IsInTypeSetG() const
{
    return false;
}

bool CDeviceInfo2G::IsInTypeSetH() const
{
    return false;
}

bool CDeviceInfo2G::IsInTypeSetI() const
{
    return false;
}

bool CDeviceInfo2G::IsInTypeSetJ() const
{
    return false;
}

bool CDeviceInfo2G::IsInTypeSetK() const
{
    return false;
}

bool CDeviceInfo2G::IsInTypeSetL() const
{
    return false;
}

bool CDeviceInfo2G::IsInTypeSetAE() const
{
    return false;
}

bool CDeviceInfo2G::IsInTypeSetN() const
{
    return false;
}

bool CDeviceInfo2G::IsInTypeSetP() const
{
    return false;
}

bool CDeviceInfo2G::IsInTypeSetQ() const
{
    return false;
}

bool CDeviceInfo2G::IsInTypeSetR() const
{
    return false;
}

bool CDeviceInfo2G::IsInTypeSetS() const
{
    return false;
}

bool CDeviceInfo2G::IsInTypeSetT() const
{
    return false;
}

bool CDeviceInfo2G::IsInTypeSetU() const
{
    return false;
}

bool CDeviceInfo2G::IsInTypeSetTAgain() const
{
    return false;
}

bool CDeviceInfo2G::IsInTypeSetV() const
{
    return false;
}

bool CDeviceInfo2G::IsInTypeSetW() const
{
    return false;
}

bool CDeviceInfo2G::IsInTypeSetAF() const
{
    return false;
}

bool CDeviceInfo2G::IsInTypeSetX() const
{
    return false;
}

bool CDeviceInfo2G::IsInTypeSetAG() const
{
    return false;
}

bool CDeviceInfo2G::IsInTypeSetAH() const
{
    return false;
}

bool CDeviceInfo2G::IsInTypeSetAI() const
{
    return false;
}

bool CDeviceInfo2G::IsInTypeSetAJ() const
{
    return false;
}

bool CDeviceInfo2G::IsInTypeSetY() const
{
    return false;
}

bool CDeviceInfo2G::IsInTypeSetAK() const
{
    return false;
}

bool CDeviceInfo2G::IsInTypeSetM(std::vector<SIdentityRecord>*) const
{
    return false;
}

bool CDeviceInfo2G::IsInTypeSetO(std::vector<SIdentityRecord>*) const
{
    return false;
}

bool CDeviceInfo2G::PuoGestireWiFi() const
{
    return false;
}

uint8_t CDeviceInfo2G::GetSgsFlag() const
{
    return 0;
}

uint8_t CDeviceInfo2G::GetTkkSupport() const
{
    return 0;
}

int32_t CDeviceInfo2G::GetTypeClass() const
{
    return 0;
}

bool CDeviceInfo2G::IsDeviceType(int32_t) const
{
    return false;
}

void CDeviceInfo2G::GetMediaStorages(std::vector<SDeviceMediaStorage>&) const {}

void CDeviceInfo2G::ApplyTypeGroupLmsu()
{
    const uint32_t code = TypeCode();
    if (code >= 611 && code <= 615)
        systemFlags_[kLmsuOkFlag] = 1;
}
