/*
 * Builds the names and addresses under which a device appears: display name, connection texts, the
 * name of its own network and its video stream URL. UpdateDisplayName stores its result in the
 * shared info, and the variants with status and connection add suffixes to that stored text, so it
 * must be refreshed after the identity, slaves or user info change. One table of type codes serves
 * both the making of network names and, through the known prefixes, their recognition.
 */
#include "kel-lib-util-func/src/DeviceInfo2G/device-info.h"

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
    // Inclusive: a row for a single code has the same value at both ends.
    uint32_t lastCode;
    bool oneRow; // the range shares one name; otherwise each code is a row of its own
    // Must be 5 or 6, since GetDeviceNetworkName picks its modulus on that assumption.
    uint32_t digits;
};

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

std::wstring PrefixOf(uint32_t code) { return L"Kel-T" + std::to_wstring(code) + L"-"; }

// The row's prefix and digit count of a type code; false for a code without a network name.
bool FindNetworkName(uint32_t code, std::wstring& prefix, uint32_t& digits)
{
    for (const NetworkNameRow& row : kNetworkNameRows)
        if (code >= row.firstCode && code <= row.lastCode)
        {
            // Code 613 lies in the shared row 611 to 615 and gives "Kel-T611-", while 441 keeps
            // its own number and gives "Kel-T441-".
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
    // The dash that ends each prefix matters: without it the prefix for 500 would also match names
    // of the 5001 row.
    for (const NetworkNameRow& row : kNetworkNameRows)
        for (uint32_t code = row.firstCode; code <= (row.oneRow ? row.firstCode : row.lastCode); ++code)
            if (text.starts_with(PrefixOf(code)))
                return true;
    return false;
}

// One value for the whole process: setting it changes the stream URL of every device that uses the
// fixed camera.
std::string g_fixedCameraAddress = "169.254.10.1";
} // namespace

const std::string& FixedCameraAddress() { return g_fixedCameraAddress; }

void SetFixedCameraAddress(const std::string& address) { g_fixedCameraAddress = address; }

void UpdateDisplayName(const CDeviceInfo2G& device, SDeviceSharedInfo& shared)
{
    // A name given by the user replaces the whole text, including the serial number and any remote
    // units.
    if (!shared.userInfo.device.empty())
    {
        shared.displayName = shared.userInfo.device;
        return;
    }
    const SIdentityRecord& identity = device.GetIdentity();
    shared.displayName = GetDeviceNameFromIdentity(identity);
    // This type carries remote units whose names belong to it.
    if (GetIdentityDeviceCode(identity) == 550)
        for (const SIdentityRecord& slave : device.GetSlaves())
        {
            // Slaves with an empty name add nothing; each named one adds "+" and its name ahead of
            // the serial number.
            const std::wstring name = INomiDevices::GetNomeStrumentoRemotato(GetIdentityDeviceCode(slave));
            if (!name.empty())
                shared.displayName += L"+" + name;
        }
    shared.displayName += L" ID " + FormatIdentitySerialNumber(identity);
}

void CDeviceInfo2G::RefreshDisplayName() { UpdateDisplayName(*this, SharedInfo()); }

void CDeviceInfo2G::GetDisplayNameWithStatus(std::wstring& text)
{
    text = SharedInfo().displayName;
    if (badConfiguration_)
        text += L" [Bad CFG]";
}

void CDeviceInfo2G::GetDisplayNameWithConnection(std::wstring& text)
{
    // The status comes first, so a name may end in " [Bad CFG] (WiFi)". A connection kind not
    // listed below adds no suffix.
    GetDisplayNameWithStatus(text);
    switch (connectionKind_)
    {
    case kConnectionUsb:
    case kConnectionUsbOther: text += L" (USB)"; break;
    case kConnectionWiFi: text += L" (WiFi)"; break;
    case kConnectionEthernet: text += L" (Eth)"; break;
    default: break;
    }
}

void CDeviceInfo2G::GetConnectionDescription(std::wstring& text) const
{
    const std::wstring firmware = FormatIdentityFirmwareVersion(identity_);
    if (IsNetworkConnection())
        FormatWString(text, L"Connected via %s at IP %s\nFirmware release %s", connectionName_.c_str(),
                      connectionAddress_.c_str(), firmware.c_str());
    else
        FormatWString(text, L"Connected via %s\nFirmware release %s", connectionName_.c_str(), firmware.c_str());
    if (badConfiguration_)
        text += L"\nThe device is running a bad configuration.\nPlease send configuration again or try with a new one.";
}

void CDeviceInfo2G::GetConnectionKey(std::wstring& text) const
{
    // Type code and serial number are part of the key, so two devices reached over the same
    // connection name and address still get different keys.
    text = connectionName_ + L"_" + connectionAddress_ + L"_" + std::to_wstring(TypeCode()) + L"_" +
           std::to_wstring(GetIdentitySerialNumber(identity_));
}

void CDeviceInfo2G::GetDeviceNetworkName(std::wstring& text) const
{
    text.clear();
    std::wstring prefix;
    uint32_t digits = 0;
    if (!FindNetworkName(TypeCode(), prefix, digits))
        return;
    // Keeps the last digits of the serial number: with 5 digits, 1234567 becomes 34567 and 42
    // becomes "00042". The remainder has at most that many digits, so the padding length below
    // cannot wrap around.
    const uint32_t modulus = digits == 5 ? 100000 : 1000000;
    std::wstring number = std::to_wstring(GetIdentitySerialNumber(identity_) % modulus);
    text = prefix + std::wstring(digits - number.size(), L'0') + number;
}

bool IsDeviceNetworkName(const std::wstring& name)
{
    if (name.size() < 4 || name.find(L"Kel-") != 0 || name.size() < 12)
        return false;
    // The test above has found "Kel-" at the start, so there is at least one dash and rfind
    // succeeds.
    const size_t dash = name.rfind(L'-');
    size_t digits = 0;
    for (size_t i = dash + 1; i < name.size() && name[i] >= L'0' && name[i] <= L'9'; ++i)
        ++digits;
    // A count of 5 or 6 is enough even for an unknown type. With any other count the name must
    // start with a known prefix.
    return digits == 5 || digits == 6 || StartsWithKnownPrefix(name);
}

bool CDeviceInfo2G::IsConnectedToDeviceNetwork() const { return IsDeviceNetworkName(connectionName_); }

void CDeviceInfo2G::GetVideoStreamUrl(std::string& url) const
{
    // Codes 600, 601 and 604 use the fixed camera address whatever the connection; 611 to 615 need
    // a network connection, as their URL is built from its address. In all other cases the URL is
    // emptied.
    const uint32_t code = TypeCode();
    if (code == 600 || code == 601 || code == 604)
        url = "rtsp://" + FixedCameraAddress() + ":8080/h264";
    else if (code >= 611 && code <= 615 && IsNetworkConnection())
        url = "rtsp://" + WStringToUtf8(connectionAddress_) + ":9099/stream";
    else
        url.clear();
}
