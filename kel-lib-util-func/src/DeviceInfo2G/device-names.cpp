/*
 * Turns a device's identity record and its current connection into the texts shown or used
 * elsewhere: display name, connection description and key, network name and video stream URL. One
 * table of type codes serves both directions, building a network name from an identity and
 * recognizing a name that was found. CDeviceNames holds a single set of connection fields that USB
 * and network connections share, so the last setter called decides what the getters and text
 * builders report. The fixed camera address is kept apart from it, one value for the whole
 * process.
 */
#include "kel-lib-util-func/src/DeviceInfo2G/device-names.h"

#include "kel-lib-util-func/src/identity/nomi-devices.h"
#include "kel-lib-util-func/src/text/format-string.h"
#include "kel-lib-util-func/src/text/text-conversion.h"

#include <string_view>

namespace
{
// The devices that open a network of their own: the codes of each row, the digits of the serial
// number that end the name. The names start with a neutral prefix made of the row's first code.
struct NetworkNameRow
{
    uint32_t firstCode;
    uint32_t lastCode;
    // With 611 to 615 as one row, code 613 yields "Kel-T611-"; in the 452 to 458 row, code 453
    // yields "Kel-T453-".
    bool oneRow; // the range shares one name; otherwise each code is a row of its own
    uint32_t digits;
};

// The ranges must not overlap, because the lookup stops at the first row that contains the code.
// As long as they don't, the order of the rows is free.
constexpr NetworkNameRow kNetworkNameRows[] = {
    {410, 410, false, 5},   {420, 420, false, 5},   {440, 441, false, 5},   {450, 451, false, 5},
    {491, 492, false, 5},   {500, 500, false, 5},   {590, 590, false, 5},   {421, 422, false, 6},
    {430, 436, false, 6},   {452, 458, false, 6},   {470, 474, false, 6},   {480, 483, false, 6},
    {485, 487, false, 6},   {490, 490, false, 6},   {510, 513, false, 6},   {520, 520, false, 6},
    {540, 540, false, 6},   {611, 615, true, 6},    {5001, 5004, false, 6}, {5006, 5010, false, 6},
    {5013, 5013, false, 6}, {5015, 5015, false, 6}, {5018, 5018, false, 6}, {5021, 5022, false, 6},
    {5024, 5027, false, 6},
};

// A variant's name that the network test also knows, though no type code gives it.
constexpr std::wstring_view kVariantPrefix = L"Kel-T420V-";

// The closing hyphen matters to the prefix test: without it, the prefix for 500 would also match
// names of 5001.
std::wstring PrefixOf(uint32_t code) { return L"Kel-T" + std::to_wstring(code) + L"-"; }

// The row's prefix and digit count of a type code; false for a code without a network name.
bool FindNetworkName(uint32_t code, std::wstring& prefix, uint32_t& digits)
{
    for (const NetworkNameRow& row : kNetworkNameRows)
        if (code >= row.firstCode && code <= row.lastCode)
        {
            prefix = PrefixOf(row.oneRow ? row.firstCode : code);
            digits = row.digits;
            return true;
        }
    return false;
}

bool StartsWithKnownPrefix(const std::wstring& text)
{
    if (text.starts_with(kVariantPrefix))
        return true;
    // A shared row is tried once, with its first code, since the other codes of its range never
    // appear in a name built here.
    for (const NetworkNameRow& row : kNetworkNameRows)
        for (uint32_t code = row.firstCode; code <= (row.oneRow ? row.firstCode : row.lastCode); ++code)
            if (text.starts_with(PrefixOf(code)))
                return true;
    return false;
}

std::string g_fixedCameraAddress = "169.254.10.1";
} // namespace

const std::string& FixedCameraAddress() { return g_fixedCameraAddress; }

void SetFixedCameraAddress(const std::string& address) { g_fixedCameraAddress = address; }

void MakeDisplayName(const SIdentityRecord& identity, const std::vector<SIdentityRecord>& slaves,
                     SDeviceSharedInfo& shared)
{
    // A name given by the user replaces the whole text, so neither remote units nor the serial
    // number are added to it.
    if (!shared.userInfo.device.empty())
    {
        shared.displayName = shared.userInfo.device;
        return;
    }
    shared.displayName = GetDeviceNameFromIdentity(identity);
    // This type carries remote units whose names belong to it.
    if (GetIdentityDeviceCode(identity) == 550)
        for (const SIdentityRecord& slave : slaves)
        {
            const std::wstring name = INomiDevices::GetNomeStrumentoRemotato(GetIdentityDeviceCode(slave));
            // Slaves without a remote name are skipped, which avoids a bare "+" in the text.
            if (!name.empty())
                shared.displayName += L"+" + name;
        }
    shared.displayName += L" ID " + FormatIdentitySerialNumber(identity);
}

bool CDeviceNames::GetNetworkIndex(int32_t& index) const
{
    // The stored index survives while there is no network connection; callers just see -1 and
    // false until there is one again.
    index = IsNetworkConnection() ? networkIndex_ : -1;
    return IsNetworkConnection();
}

bool CDeviceNames::SetNetworkIndex(int32_t index)
{
    // False means nothing changed, so a caller can tell whether the index is new.
    if (index == networkIndex_)
        return false;
    networkIndex_ = index;
    return true;
}

void CDeviceNames::GetUsbConnection(int32_t& kind, std::wstring& path, std::wstring& name, uint64_t& handle) const
{
    kind = connectionKind_;
    path = connectionPath_;
    name = connectionName_;
    handle = connectionHandle_;
}

void CDeviceNames::GetNetworkConnection(int32_t& kind, std::wstring& path, std::wstring& name,
                                        std::wstring& address) const
{
    kind = connectionKind_;
    path = connectionPath_;
    name = connectionName_;
    address = connectionAddress_;
}

void CDeviceNames::SetUsbConnection(int32_t kind, const std::wstring& path, const std::wstring& name,
                                    const uint64_t& handle)
{
    connectionKind_ = kind;
    connectionPath_ = path;
    connectionName_ = name;
    connectionHandle_ = handle;
    // The literal stands where a network connection has its address, so the connection key keeps
    // its four parts for USB too.
    connectionAddress_ = L"USB";
}

void CDeviceNames::SetConnection(int32_t kind, const std::wstring& path, const std::wstring& name,
                                 const std::wstring& address)
{
    connectionKind_ = kind;
    connectionPath_ = path;
    connectionName_ = name;
    connectionAddress_ = address;
}

void CDeviceNames::AppendConnectionKind(std::wstring& text) const
{
    switch (connectionKind_)
    {
    case kConnectionUsb:
    case kConnectionUsbOther: text += L" (USB)"; break;
    case kConnectionWiFi: text += L" (WiFi)"; break;
    case kConnectionEthernet: text += L" (Eth)"; break;
    // Other kinds add no suffix and leave the text as it was.
    default: break;
    }
}

void CDeviceNames::GetConnectionDescription(std::wstring& text, const SIdentityRecord& identity,
                                            bool badConfiguration) const
{
    const std::wstring firmware = FormatIdentityFirmwareVersion(identity);
    // The address is shown only for a network connection, as for USB it is just a fixed word.
    if (IsNetworkConnection())
        FormatWString(text, L"Connected via %s at IP %s\nFirmware release %s", connectionName_.c_str(),
                      connectionAddress_.c_str(), firmware.c_str());
    else
        FormatWString(text, L"Connected via %s\nFirmware release %s", connectionName_.c_str(), firmware.c_str());
    if (badConfiguration)
        text += L"\nThe device is running a bad configuration.\nPlease send configuration again or try with a new one.";
}

void CDeviceNames::GetConnectionKey(std::wstring& text, const SIdentityRecord& identity) const
{
    // Path, kind and handle are not part of the key, so it stays the same when only those change.
    // Code 453 with serial number 1234 on USB ends in "_USB_453_1234".
    text = connectionName_ + L"_" + connectionAddress_ + L"_" + std::to_wstring(GetIdentityDeviceCode(identity)) +
           L"_" + std::to_wstring(GetIdentitySerialNumber(identity));
}

void CDeviceNames::GetDeviceNetworkName(std::wstring& text, const SIdentityRecord& identity)
{
    text.clear();
    std::wstring prefix;
    uint32_t digits = 0;
    if (!FindNetworkName(GetIdentityDeviceCode(identity), prefix, digits))
        return;
    // Only the last digits of the serial number are used: code 410 with 1200042 leaves 42, padded
    // to "Kel-T410-00042". The remainder never has more than `digits` digits, so the padding
    // length below can't go negative.
    const uint32_t modulus = digits == 5 ? 100000 : 1000000;
    std::wstring number = std::to_wstring(GetIdentitySerialNumber(identity) % modulus);
    text = prefix + std::wstring(digits - number.size(), L'0') + number;
}

bool IsDeviceNetworkName(const std::wstring& name)
{
    if (name.size() < 4 || name.find(L"Kel-") != 0 || name.size() < 12)
        return false;
    // The search always finds a hyphen, because the name is known to start with "Kel-".
    const size_t dash = name.rfind(L'-');
    size_t digits = 0;
    for (size_t i = dash + 1; i < name.size() && name[i] >= L'0' && name[i] <= L'9'; ++i)
        ++digits;
    // Five or six digits after the last hyphen are enough even for a code missing from the table,
    // and text after them is ignored. Any other count needs a known prefix: "Kel-T410-123" passes,
    // "Kel-T999-123" doesn't.
    return digits == 5 || digits == 6 || StartsWithKnownPrefix(name);
}

void CDeviceNames::GetVideoStreamUrl(std::string& url, const SIdentityRecord& identity) const
{
    const uint32_t code = GetIdentityDeviceCode(identity);
    // These codes use the fixed camera address whatever the connection is. The 611 to 615 range
    // streams from the connected address, so it needs a network connection; in all other cases the
    // URL comes back empty.
    if (code == 600 || code == 601 || code == 604)
        url = "rtsp://" + FixedCameraAddress() + ":8080/h264";
    else if (code >= 611 && code <= 615 && IsNetworkConnection())
        url = "rtsp://" + WStringToUtf8(connectionAddress_) + ":9099/stream";
    else
        url.clear();
}
