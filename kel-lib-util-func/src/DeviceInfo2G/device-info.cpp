/*
 * Fills a device object from its ident buffer or from single setters, and answers questions about
 * it from the stored identity. AssegnaDaIdentitissima walks the tagged items and hands each known
 * one to the reader that stores it, then settles what depends on the final identity. Display name,
 * user texts and WiFi settings sit in a shared record looked up by type code and serial number, so
 * objects for the same device see each other's changes, and a new identity leads to another
 * record. The type-set queries pass the type code, at times with a stored setting, to outside
 * tables. Whoever changes the identity or slaves through a setter must call RefreshDisplayName
 * afterwards.
 */
#include "kel-lib-util-func/src/DeviceInfo2G/device-info.h"

#include "kel-lib-atom-tag/src/iAtomTagEnc.h"
#include "kel-lib-util-func/src/DeviceInfo2G/cff-user-info.h"
#include "kel-lib-util-func/src/DeviceInfo2G/device-type-sets.h"
#include "kel-lib-util-func/src/files/filesystem.h"
#include "kel-lib-util-func/src/text/format-string.h"
#include "logging/log.h"
#include "platform/random.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

bool IsRecordEmpty(const SDeviceRecord36& record)
{
    return std::all_of(std::begin(record.values), std::end(record.values), [](uint32_t v) { return v == 0; });
}

// The caller owns the object. Only a failed allocation becomes null; another exception from the
// constructor would pass through.
IDeviceInfo2GPlus* CreateDeviceInfo2G()
{
    try
    {
        return new CDeviceInfo2G();
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

// The platform's generator, not the C library's: the host shares rand's state.
CDeviceInfo2G::CDeviceInfo2G() : instanceNumber_(platform::RandomValue15()) { InitIdentityRecord(identity_); }

CDeviceInfo2G::~CDeviceInfo2G() = default;

void CDeviceInfo2G::SetCleared(uint8_t value)
{
    // Moving a new object over this one resets the members without a list to maintain. The
    // instance number is drawn again as well, so it does not survive a clear.
    if (value != 0)
        *this = CDeviceInfo2G();
    // Must follow the reset, which has just put cleared_ back to 0.
    cleared_ = value;
}

bool CDeviceInfo2G::IsSameDevice(const IDeviceInfo2G* other) const
{
    // The cast of a null pointer is null, so a null argument, like an object of another class, is
    // simply not the same device.
    const auto* device = dynamic_cast<const CDeviceInfo2G*>(other);
    return device != nullptr && device->TypeCode() == TypeCode() &&
           GetIdentitySerialNumber(device->identity_) == GetIdentitySerialNumber(identity_);
}

uint64_t CDeviceInfo2G::GetSharedInfoKey() const
{
    return DeviceSharedInfoKey(TypeCode(), GetIdentitySerialNumber(identity_));
}

SDeviceSharedInfo* CDeviceInfo2G::GetSharedInfo() const { return FindOrCreateDeviceSharedInfo(GetSharedInfoKey()); }

// The record is looked up on each call instead of being kept, because the key changes with the
// identity. A reference taken before an identity change still points to the former device's
// record. What is written to ownShared_ stays with this object and is not seen by others.
SDeviceSharedInfo& CDeviceInfo2G::SharedInfo()
{
    SDeviceSharedInfo* shared = GetSharedInfo();
    return shared ? *shared : ownShared_;
}

const SDeviceSharedInfo& CDeviceInfo2G::SharedInfo() const
{
    const SDeviceSharedInfo* shared = GetSharedInfo();
    return shared ? *shared : ownShared_;
}

bool CDeviceInfo2G::SetExclusiveFlag(bool value)
{
    // Reduced to 0 or 1 first, so that the comparison with the stored byte tells a real change
    // from a repeated call.
    const uint8_t wanted = value ? 1 : 0;
    if (exclusiveFlag_ == wanted)
        return false;
    exclusiveFlag_ = wanted;
    return true;
}

bool CDeviceInfo2G::SetIdentity(const SIdentityRecord& record)
{
    // A refused record leaves the old identity in place. An accepted one changes the type code and
    // the shared-record key at once, but the display name is not rebuilt here.
    if (!IsIdentityRecordValid(record) || GetIdentityRecordVersion(record) != kIdentityRecordVersion)
        return false;
    CopyIdentityRecord(identity_, record);
    return true;
}

bool CDeviceInfo2G::SetIdentityCopy(SIdentityRecord record) { return SetIdentity(record); }

bool CDeviceInfo2G::SetIdentityFromBytes(const std::vector<uint8_t>& bytes)
{
    // A longer buffer is accepted and only its first record is read; a shorter one would make the
    // copy run past its end.
    if (bytes.size() < kIdentityRecordSize)
        return false;
    SIdentityRecord record;
    // Copied into a local record because the bytes carry no alignment guarantee, and so that
    // SetIdentity can check it before identity_ is touched.
    std::memcpy(&record, bytes.data(), kIdentityRecordSize);
    return SetIdentity(record);
}

uint32_t CDeviceInfo2G::FindSlaveIndex(const SIdentityRecord& record) const
{
    const uint32_t code = GetIdentityDeviceCode(record);
    for (size_t i = 0; i < slaves_.size(); ++i)
        if (GetIdentityDeviceCode(slaves_[i]) == code)
            return static_cast<uint32_t>(i + 1);
    // Cannot be mistaken for a place, since places start at 1: with slaves of codes 7 and 9, a
    // record of code 9 gives 2.
    return 0xFFFFFFFFu;
}

bool CDeviceInfo2G::IsTypeInList(const std::vector<uint32_t>& codes) const
{
    // An empty list means no restriction, so it accepts every type.
    return codes.empty() || std::find(codes.begin(), codes.end(), TypeCode()) != codes.end();
}

void CDeviceInfo2G::SetRecordListA(std::span<const SDeviceRecord36> records)
{
    // The span must not view recordListA_ itself, for example through GetRecordListA: assign may
    // not be given iterators into its own vector. The same holds for list B.
    recordListA_.assign(records.begin(), records.end());
}

void CDeviceInfo2G::SetRecordListB(std::span<const SDeviceRecord36> records)
{
    recordListB_.assign(records.begin(), records.end());
}

void CDeviceInfo2G::SetRecordA(uint32_t index, const SDeviceRecord36& record)
{
    if (index < recordListA_.size())
        recordListA_[index] = record;
}

void CDeviceInfo2G::SetRecordB(uint32_t index, const SDeviceRecord36& record)
{
    if (index < recordListB_.size())
        recordListB_[index] = record;
}

void FormatTmText(const std::tm& record, std::string& text)
{
    // std::tm counts months from 0 and years from 1900: day 5, month 0, year 124 at 9:05:03 gives
    // "5-1-2024 9:5:3".
    FormatString(text, "%d-%d-%d %d:%d:%d", record.tm_mday, record.tm_mon + 1, record.tm_year + 1900, record.tm_hour,
                 record.tm_min, record.tm_sec);
}

// ---- names and connection texts ----

void UpdateDisplayName(const CDeviceInfo2G& device, SDeviceSharedInfo& shared)
{
    MakeDisplayName(device.GetIdentity(), device.GetSlaves(), shared);
}

void CDeviceInfo2G::RefreshDisplayName() { UpdateDisplayName(*this, SharedInfo()); }

void CDeviceInfo2G::GetDisplayNameWithStatus(std::wstring& text)
{
    // The status goes onto the caller's copy; appended to the shared name itself, it would show up
    // in other objects of the device and grow with each call.
    text = SharedInfo().displayName;
    if (badConfiguration_)
        text += L" [Bad CFG]";
}

void CDeviceInfo2G::GetDisplayNameWithConnection(std::wstring& text)
{
    // Status first, then the connection kind, so the kind ends up behind any " [Bad CFG]".
    GetDisplayNameWithStatus(text);
    AppendConnectionKind(text);
}

void CDeviceInfo2G::GetConnectionDescription(std::wstring& text) const
{
    // The identity is a private member here, so the base part gets it as an argument. The
    // qualified name is needed because this class's own function of the same name hides the
    // base's.
    CDeviceNames::GetConnectionDescription(text, identity_, badConfiguration_ != 0);
}

void CDeviceInfo2G::GetConnectionKey(std::wstring& text) const { CDeviceNames::GetConnectionKey(text, identity_); }

void CDeviceInfo2G::GetDeviceNetworkName(std::wstring& text) const
{
    CDeviceNames::GetDeviceNetworkName(text, identity_);
}

void CDeviceInfo2G::GetVideoStreamUrl(std::string& url) const { CDeviceNames::GetVideoStreamUrl(url, identity_); }

// ---- the folder map and locks ----

bool AddPathPair(CDeviceInfo2G& device, const std::string& value, const std::string& folderKey)
{
    return device.CDeviceFolderMap::AddFolderPair(value, folderKey);
}

void ReadPathItem(CDeviceInfo2G& device, const uint8_t* payload, size_t length)
{
    device.CDeviceFolderMap::ReadPaths(payload, length);
}

void ReadLockItem(CDeviceInfo2G& device, const uint8_t* payload, size_t length)
{
    uint8_t firmwareLocked = 0, memoryLocked = 0;
    // The two bytes reach the device only when the item could be read; otherwise both locks keep
    // their earlier state.
    if (!CDeviceFolderMap::ReadLocks(payload, length, firmwareLocked, memoryLocked))
        return;
    device.SetFirmwareLocked(firmwareLocked);
    device.SetMemoryLocked(memoryLocked);
}

// ---- system settings ----

void CDeviceInfo2G::ParseCanSetting(CDeviceInfo2G& device, const std::string& text)
{
    device.CDeviceSettings::ParseCanSetting(text);
}

void CDeviceInfo2G::ParseRs232Setting(CDeviceInfo2G& device, const std::string& text)
{
    device.CDeviceSettings::ParseRs232Setting(text);
}

void CDeviceInfo2G::ParseKLineSetting(CDeviceInfo2G& device, const std::string& text)
{
    device.CDeviceSettings::ParseKLineSetting(text);
}

void CDeviceInfo2G::ReadSystemSettings(CDeviceInfo2G& device, const uint8_t* payload, size_t length, bool& otherNetwork,
                                       bool& badConfiguration)
{
    // Both flags are handed back to the caller: the ident import stores the bad-configuration one
    // in the device and lets the other-network one decide its answer.
    device.CDeviceSettings::ReadSystemSettings(payload, length, otherNetwork, badConfiguration);
}

// ---- the parameter list ----

void ApplyCsvParameterList(CDeviceInfo2G& device)
{
    SDeviceSharedInfo& shared = device.SharedInfo();
    // The name is rebuilt only when the CSV set reports that it supplied something; the XML path
    // rebuilds it every time.
    if (device.TakeCsvSettings(shared))
        UpdateDisplayName(device, shared);
}

void ApplyXmlParameterSettings(CDeviceInfo2G& device)
{
    SDeviceSharedInfo& shared = device.SharedInfo();
    device.TakeXmlSettings(shared);
    UpdateDisplayName(device, shared);
}

void CDeviceInfo2G::ReplaceCsvParameters(std::string text)
{
    // Without the qualifier this would call itself. The new set must be in place before the next
    // step, which takes the shared settings out of it.
    CDeviceParameterList::ReplaceCsvParameters(std::move(text));
    ApplyCsvParameterList(*this);
}

void CDeviceInfo2G::SetParameterListText(const std::string& text) { ReplaceCsvParameters(text); }

void CDeviceInfo2G::SetParameterListBytes(const uint8_t* bytes, uint32_t length)
{
    // The length decides the size, so zero bytes inside the text are kept. Null bytes become an
    // empty text, which still replaces the present set.
    ReplaceCsvParameters(bytes ? std::string(reinterpret_cast<const char*>(bytes), length) : std::string());
}

void CDeviceInfo2G::SetXmlParameters(std::span<const uint8_t> definitions, std::span<const uint8_t> settings)
{
    ReplaceXmlParameters(definitions, settings);
    ApplyXmlParameterSettings(*this);
}

const SDeviceWiFiConfig& CDeviceInfo2G::GetWiFiConfig(int32_t& power)
{
    // The returned reference points into the shared record, so a later SetWiFiConfig on another
    // object of the same device shows through it.
    SDeviceSharedInfo& shared = SharedInfo();
    power = shared.wifiPower;
    return shared.wifi;
}

const SDeviceWiFiConfig& CDeviceInfo2G::SetWiFiConfig(const SDeviceWiFiConfig& config, int32_t power)
{
    // The parameter set and the shared record each hold a copy of the settings; both are written
    // so that a saved set and GetWiFiConfig agree.
    WriteWiFiConfig(config, power);
    SDeviceSharedInfo& shared = SharedInfo();
    shared.wifi = config;
    shared.wifiPower = power;
    return shared.wifi;
}

// ---- user info ----

void CDeviceInfo2G::SetUserInfo(const SDeviceUserInfo& info)
{
    // Parameter set first, then the shared record, and the display name last, because the name can
    // come from the user's device text that was just stored.
    WriteUserInfo(info);
    SDeviceSharedInfo& shared = SharedInfo();
    shared.userInfo = info;
    UpdateDisplayName(*this, shared);
}

void ReadUserInfoBuffer(CDeviceInfo2G& device, const uint8_t* buffer, size_t length)
{
    if (buffer == nullptr || length == 0)
        return;
    // The unique_ptr deletes the reader on the way out. When no reader can be made from the bytes,
    // the earlier user texts stay.
    const std::unique_ptr<ICffUserInfoReader> reader(CreateCffUserInfoReader(buffer, length));
    if (reader)
        device.SetUserInfo(ReadUserInfo(*reader));
}

void CDeviceInfo2G::WriteUserInfoFile(const std::wstring& path)
{
    const std::unique_ptr<ICffUserInfoWriter> writer(CreateCffUserInfoWriter());
    if (!writer)
        return;
    SetUserInfoTexts(*writer, SharedInfo().userInfo);
    uint64_t length = 0;
    const uint8_t* bytes = writer->BuildBuffer(length);
    // An empty result leaves the path untouched, and the upper limit keeps the cast to 32 bits
    // from cutting the length.
    if (bytes != nullptr && length > 0 && length <= UINT32_MAX)
        IFileSystem::WriteFileAsBinary(path, bytes, static_cast<uint32_t>(length));
}

// ---- the type sets ----

namespace
{
// A slave unit may mark its record as one to leave out of the lists callers are given.
bool IsPassedOver(const SIdentityRecord& slave) { return (slave.flags & 0x01) != 0; }

// Keeps the order of the slaves and adds to what the list holds; a caller that wants only this
// device's slaves must clear it first. `wanted` decides by the slave's own type code, not the
// device's.
void AppendSlaves(const std::vector<SIdentityRecord>& slaves, bool (*wanted)(uint32_t),
                  std::vector<SIdentityRecord>& list)
{
    for (const SIdentityRecord& slave : slaves)
        if (!IsPassedOver(slave) && wanted(GetIdentityDeviceCode(slave)))
            list.push_back(slave);
}
} // namespace

// These answers follow the identity at the time of the call; nothing is cached. Some names share
// one table: AD uses AC's, AG uses AF's, AI uses AA's, and TAgain uses T's, so a change to one
// table moves both answers.
bool CDeviceInfo2G::IsInTypeSetA() const { return TypeInSetA(TypeCode()); }
bool CDeviceInfo2G::IsInTypeSetAA() const { return IsInTypeSetAAByCode(TypeCode()); }
bool CDeviceInfo2G::IsInTypeSetB() const { return TypeInSetB(TypeCode()); }
bool CDeviceInfo2G::IsInTypeSetAB() const { return TypeInSetAB(TypeCode()); }
bool CDeviceInfo2G::IsInTypeSetAC() const { return TypeInSetAC(TypeCode()); }
bool CDeviceInfo2G::IsInTypeSetC() const { return TypeInSetC(TypeCode()); }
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
// This answer also depends on the stored TKK flag, so it can change while the identity stays the
// same; the N and M queries depend likewise on dispParam_.
bool CDeviceInfo2G::IsInTypeSetAE() const { return TypeInSetAE(TypeCode(), systemFlags_[kTkkFlag]); }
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
    // Without a list, or for a type that does not collect display slaves, the set alone answers
    // and a given list is left as it was, old entries included.
    if (list == nullptr || !CollectsDisplaySlaves(code))
        return answer;
    list->clear();
    AppendSlaves(slaves_, IsDisplaySlaveCode, *list);
    // One display slave is enough for true even when the device's own code is outside the set.
    return !list->empty() || answer;
}

bool CDeviceInfo2G::IsInTypeSetO(std::vector<SIdentityRecord>* list) const
{
    // Unlike IsInTypeSetM, this appends without clearing, and the slaves found have no influence
    // on the answer.
    if (list != nullptr)
        AppendSlaves(slaves_, IsListedSlaveCode, *list);
    return TypeInSetO(TypeCode());
}

bool CDeviceInfo2G::PuoGestireWiFi() const
{
    const klog::Site site("DeviceInfo2G", "CDeviceInfo2G::PuoGestireWiFi");
    const uint32_t code = TypeCode();
    // The type code settles most of the question; only FromHardware looks at this object's state.
    // In that case the hardware text must already be set, as an empty one holds neither module
    // name and gives false unless the device is connected through a network.
    switch (WiFiCapabilityOf(code))
    {
    case WiFiCapability::FromHardware:
        // Reached through a network, the device's WiFi is evidently there.
        if (IsNetworkConnection())
            return true;
        LogMessage(klog::kUtilFunc, klog::kDebug, site, L"Hardware info: %s", hardwareInfo_.c_str());
        if (hardwareInfo_.find(L"WiFi=WF121") != std::wstring::npos ||
            hardwareInfo_.find(L"WiFi=blugiga") != std::wstring::npos)
            return true;
        LogMessage(klog::kUtilFunc, klog::kError, site, L"Bad hardware info: %s", hardwareInfo_.c_str());
        return false;
    case WiFiCapability::Yes: return true;
    case WiFiCapability::No: return false;
    case WiFiCapability::UnknownCode: break;
    }
    LogMessage(klog::kUtilFunc, klog::kError, site, L"Bad logger code %u", code);
    return false;
}

uint8_t CDeviceInfo2G::GetSgsFlag() const { return SgsFlagOf(TypeCode(), systemFlags_[kSgsFlag]); }

uint8_t CDeviceInfo2G::GetTkkSupport() const { return TkkSupportOf(TypeCode(), systemFlags_[kTkkFlag]); }

int32_t CDeviceInfo2G::GetTypeClass() const { return TypeClass(TypeCode()); }

bool CDeviceInfo2G::IsDeviceType(int32_t code) const
{
    // The cast keeps the bits, so -1 is looked up as 0xFFFFFFFF.
    return IsDeviceTypeCode(TypeCode(), static_cast<uint32_t>(code));
}

void CDeviceInfo2G::GetMediaStorages(std::vector<SDeviceMediaStorage>& storages) const
{
    for (const DeviceStorageArea& area : StorageAreasOf(TypeCode()))
        storages.push_back({area.recordedFolder, area.mediaFolder, area.displayName});
}

void CDeviceInfo2G::ApplyTypeGroupLmsu()
{
    // Only ever sets the flag: for a type outside the set, the value already stored stays.
    if (TypeInSetB(TypeCode()))
        systemFlags_[kLmsuOkFlag] = 1;
}

// ---- the ident buffer ----

namespace
{
constexpr const char* kImportFunction = "CDeviceInfo2G::AssegnaDaIdentitissima";

// The hardware text is single-byte; each byte stands for itself as a signed byte would, so bytes
// from 0x80 become the units 0xFF80 to 0xFFFF (wchar_t is wider than 16 bits on some systems).
std::wstring HardwareText(const uint8_t* bytes, uint32_t length)
{
    std::wstring text;
    text.reserve(length);
    for (uint32_t i = 0; i < length; ++i)
    {
        // A zero byte is dropped, not taken as the end: 41 00 42 gives "AB". A buffer of zeros
        // alone therefore gives an empty text.
        if (bytes[i] == 0)
            continue;
        // Byte 0x80 is -128 as a signed byte and 0xFF80 after the 16-bit cast. Without that last
        // cast, a 32-bit wchar_t would receive 0xFFFFFF80.
        const auto unit = static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(bytes[i])));
        text.push_back(static_cast<wchar_t>(unit));
    }
    return text;
}

void LogEmptyHardwareText(const uint8_t* bytes, uint32_t length)
{
    const klog::Site site(kImportFunction);
    LogMessage(klog::kUtilFunc, klog::kCritical, site, L"len hw info buffer %u", length);
    for (uint32_t i = 0; i < length; ++i)
        LogMessage(klog::kUtilFunc, klog::kCritical, site, L"0x%02X", static_cast<uint32_t>(bytes[i]));
}
} // namespace

bool ParseSlaveRecords(const uint8_t* bytes, uint32_t length, std::vector<SIdentityRecord>& records)
{
    if (bytes == nullptr || length == 0 || length % kIdentityRecordSize != 0)
        return false;
    // From here the old records are gone, so a well-sized buffer without a valid record returns
    // false with an empty list.
    records.clear();
    for (uint32_t offset = 0; offset < length; offset += kIdentityRecordSize)
    {
        SIdentityRecord record;
        InitIdentityRecord(record);
        std::memcpy(&record, bytes + offset, kIdentityRecordSize);
        // An invalid record is skipped without ending the walk: 192 bytes with a bad middle record
        // give two entries.
        if (IsIdentityRecordValid(record))
            records.push_back(record);
    }
    return !records.empty();
}

// Items take effect one by one in buffer order, and a false answer does not undo them. As the
// shared record depends on the identity, user texts and parameters go to the record of the
// identity in force when their item is reached.
bool CDeviceInfo2G::AssegnaDaIdentitissima(const uint8_t* buffer, int32_t length, bool* otherNetwork)
{
    bool noOtherNetwork = false;
    // With a null pointer the reference binds to a local, so the rest can read and write the flag
    // without asking whether the caller wants it.
    bool& askedOtherNetwork = otherNetwork ? *otherNetwork : noOtherNetwork;
    askedOtherNetwork = false;
    bool masterFound = false;
    bool hardwareSeen = false;

    std::vector<SAtomTagInfo> items;
    // The sign is tested before the cast, which would turn a negative length into a huge size.
    // With no items, the closing steps still run and the answer is false.
    if (buffer != nullptr && length > 0)
        DecodeAtomTags(buffer, static_cast<size_t>(length), items);

    // Tags are compared with all four characters, including the blank that ends "iHW "; an item
    // with an unknown tag is passed over.
    for (const SAtomTagInfo& item : items)
    {
        const uint8_t* payload = item.payload;
        const uint32_t size = item.payloadLength;
        if (item.name == "iMST")
        {
            if (payload == nullptr || size < kIdentityRecordSize || size % kIdentityRecordSize != 0)
                continue;
            SIdentityRecord master;
            std::memcpy(&master, payload, kIdentityRecordSize);
            // A refused master leaves the identity alone and does not reset masterFound, so an
            // earlier accepted one still counts.
            if (!IsIdentityRecordValid(master) || GetIdentityRecordVersion(master) != kIdentityRecordVersion)
                continue;
            CopyIdentityRecord(identity_, master);
            // The records behind the first belong to the master's own list, kept apart from the
            // "iSLV" ones: 192 bytes are one master and up to two slaves.
            ParseSlaveRecords(payload + kIdentityRecordSize, size - static_cast<uint32_t>(kIdentityRecordSize),
                              masterSlaves_);
            masterFound = true;
        }
        else if (item.name == "iHW ")
        {
            if (payload == nullptr)
                continue;
            hardwareInfo_ = HardwareText(payload, size);
            // Set even when the text comes out empty; that case is logged byte by byte but does
            // not make the import fail.
            hardwareSeen = true;
            if (hardwareInfo_.empty())
                LogEmptyHardwareText(payload, size);
        }
        else if (item.name == "iSLV")
        {
            if (size % kIdentityRecordSize == 0)
                ParseSlaveRecords(payload, size, slaves_);
        }
        else if (item.name == "iUSR")
            ReadUserInfoBuffer(*this, payload, size);
        else if (item.name == "iWFi")
            LogMessage(klog::kUtilFunc, klog::kError, klog::Site(kImportFunction),
                       L"Obsolete TAG in ident -> update firmware!");
        else if (item.name == "iPTH")
            ReadPathItem(*this, payload, size);
        else if (item.name == "iLCK")
            ReadLockItem(*this, payload, size);
        else if (item.name == "iSST")
        {
            bool bad = false;
            // Passing askedOtherNetwork by reference carries the device's request straight to the
            // caller's flag and to the return value.
            ReadSystemSettings(*this, payload, size, askedOtherNetwork, bad);
            badConfiguration_ = bad ? 1 : 0;
        }
        else if (item.name == "iPRL")
            SetParameterListBytes(payload, size);
    }

    // Run after the loop, because the type code is final only once the items have been applied,
    // wherever the master stood in the buffer.
    ApplyTypeGroupLmsu();
    // Rebuilt once more here: a name made during the loop may predate the master or slave records,
    // and a buffer without user texts or parameters has not triggered a rebuild at all.
    UpdateDisplayName(*this, SharedInfo());
    return !askedOtherNetwork && masterFound && hardwareSeen;
}
