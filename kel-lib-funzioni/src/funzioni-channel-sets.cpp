// Lap and time channel sets of the facade: name maps, descriptor lists of packet fields, the
// known-channel cursors and listings, and the names of a code.
#include <cstring>
#include <iterator>

#include "kel-lib-funzioni/src/funzioni.h"

namespace
{

// A string_view must not be built from a null pointer, so null takes the empty view.
std::wstring Widen(const char* text)
{
    return WidenBytes(text != nullptr ? std::string_view(text) : std::string_view());
}

// Adds to what the map already holds and never clears it, so several of the mapping methods can
// fill one map. The key is the code as a signed 32-bit value; the short name comes first in the
// pair.
void Insert(TFidNameMap& out, FID code, const char* shortName, const char* longName)
{
    out.emplace(static_cast<int32_t>(code), std::make_pair(Widen(shortName), Widen(longName)));
}

// Copies a name into a descriptor field, NUL-terminated within it.
template <size_t N>
void SetName(char (&field)[N], const char* name)
{
    // Zeroing first and copying at most N - 1 characters leaves a final zero even when the name is
    // too long: a field of 8 keeps 7 characters.
    std::memset(field, 0, N);
    if (name != nullptr)
        std::strncpy(field, name, N - 1);
}

// One record per field of the layout until the stop PHI; returns the PHI of the stopping row.
int AppendPacketDescriptors(const SPacketField* table, uint32_t stopPhi, TChannelDescriptorList& out)
{
    const SPacketField* field = table;
    // Ends at whichever comes first, the stop PHI or the end row, and the returned PHI tells
    // which. No length is known, so the layout must be closed by an end row.
    for (; FidPhi(field->fid) != stopPhi && FidPhi(field->fid) != kFidPhiEndRow; ++field)
    {
        SChannelDescriptor descriptor;
        // Descriptor fields not set below reach the list as zero.
        std::memset(&descriptor, 0, sizeof(descriptor));
        descriptor.fp_code = field->fid;
        descriptor.fmt = field->dataType;
        SetName(descriptor.shortName, field->shortName);
        SetName(descriptor.name, field->longName);
        out.push_back(descriptor);
    }
    return static_cast<int>(FidPhi(field->fid));
}

void AppendRows(std::span<const SKnownChannel> table, TKnownChannelRows& out)
{
    // The last row only marks the end and is left out. Writing i + 1 < size, not i < size - 1,
    // keeps an empty table from wrapping the bound. The list receives pointers into the table, not
    // copies, so they are good only while the table lives.
    for (size_t i = 0; i + 1 < table.size(); ++i)
        out.push_back(&table[i]);
}

// The field's value is the position in the table. A value beyond it adds no text, though a caller
// may still add its blank.
template <size_t N>
void AppendText(std::wstring& out, const SFidEnumerator (&table)[N], uint32_t index)
{
    if (index < N)
        out += Widen(table[index].text);
}

} // namespace

int MapPacketChannelNames(const SPacketField* table, TFidNameMap& out)
{
    const SPacketField* field = table;
    for (; FidPhi(field->fid) != kFidPhiEndRow; ++field)
    {
        // Rows without a long name are skipped even when they have a short one, whereas
        // AppendPacketDescriptors keeps them.
        if (field->longName != nullptr && field->longName[0] != '\0')
            Insert(out, field->fid, field->shortName, field->longName);
    }
    return static_cast<int>(FidPhi(field->fid));
}

bool IsListedExtChannelCode(int32_t channelCode)
{
    // Unsigned, so that the shift works on plain bits. Only the two low bytes count: 0xB005 is
    // listed, 0xB007 and 0xC005 are not, and bits above them are ignored.
    const uint32_t code = static_cast<uint32_t>(channelCode);
    const uint32_t high = (code >> 8) & 0xFFu;
    if (high != 0xB0 && high != 0xE0)
        return false;
    switch (code & 0xFFu)
    {
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 17:
    case 18:
    case 19: return false;
    default: return true;
    }
}

// Builds the text from the code's fields in a fixed order: PHI, then detail and spec for a package
// or the object for other codes, then in/out, then a number or a position. Fields with value 0 are
// left out unless the flag asks for them; the PHI and detail texts do not depend on it.
std::wstring ComposeFidText(FID code, bool includeEmptyFields)
{
    const bool e = includeEmptyFields;
    std::wstring out;
    const uint32_t phi = FidPhi(code);
    if (phi < std::size(kFidPhiEnumerators))
    {
        AppendText(out, kFidPhiEnumerators, phi);
        out += L' ';
    }
    if (phi == FID_PHI_PACKAGE)
    {
        if (FidDettagli(code) < std::size(kFidDettagliEnumerators))
        {
            AppendText(out, kFidDettagliEnumerators, FidDettagli(code));
            out += L' ';
        }
        const uint32_t specField = FidSpec(code);
        // The upper bound holds with the flag too: it adds only the text of value 0, never one for
        // a value outside the table.
        if ((specField >= 1 && specField < std::size(kFidPosEnumerators)) || (specField == 0 && e))
        {
            AppendText(out, kFidPosEnumerators, specField);
            out += L' ';
        }
    }
    else
    {
        const uint32_t obj = FidObj(code);
        if ((obj >= 1 && obj < std::size(kFidObjEnumerators)) || (obj == 0 && e))
        {
            AppendText(out, kFidObjEnumerators, obj);
            out += L' ';
        }
    }
    if (FidInOut(code) != 0 || e)
    {
        AppendText(out, kFidInOutEnumerators, FidInOut(code));
        out += L' ';
    }
    // A numbered code shows its number in place of the three position fields.
    if (FidIsNumbered(code))
    {
        out += std::to_wstring(FidNumber(code));
        out += L' ';
    }
    else
    {
        // The three position texts follow each other without a blank between them; one blank
        // closes the group.
        if (FidLeftRight(code) != 0 || e)
            AppendText(out, kFidLeftRightEnumerators, FidLeftRight(code));
        if (FidFrontRear(code) != 0 || e)
            AppendText(out, kFidFrontRearEnumerators, FidFrontRear(code));
        if (FidUpDown(code) != 0 || e)
            AppendText(out, kFidUpDownEnumerators, FidUpDown(code));
        out += L' ';
    }
    // Every part leaves a blank behind it, so the end is trimmed. A text of blanks alone becomes
    // empty, and blanks inside the text stay.
    const size_t last = out.find_last_not_of(L' ');
    out.erase(last == std::wstring::npos ? 0 : last + 1);
    return out;
}

// ---- Names of a code ----

std::wstring& CFunzioni::GetShortName(std::wstring& out, FID code)
{
    // Starts zeroed, so the name is empty if nothing is written to it. The loop is bounded by the
    // buffer's size as well as by the terminator.
    char buffer[kValueTextSize] = {};
    GetKnownChannelShortName(code, buffer);
    out.clear();
    // Going through unsigned char keeps bytes above 127 from turning into huge or negative wide
    // characters.
    for (size_t i = 0; i < sizeof(buffer) && buffer[i] != '\0'; ++i)
        out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(buffer[i])));
    return out;
}

// Takes the first source that knows the code: the known-channel row, then the identifier name,
// then the text composed from its fields. The flag matters only for the last.
std::wstring& CFunzioni::GetLongName(std::wstring& out, FID code, bool includeEmptyFields)
{
    std::wstring text;
    if (const SKnownChannel* row = ::FindKnownChannel(code))
        text = Widen(row->longName);
    else if (const char* name = FindChannelIdentifierName(code))
        text = Widen(name);
    else
        text = ComposeFidText(code, includeEmptyFields);
    out = std::move(text);
    return out;
}

// ---- Known channels ----

namespace
{

// The narrowed identifier; null when it holds a NUL, which no table text does.
const char* IdentifierText(const std::string& narrow)
{
    // The pointer borrows the string's storage, so callers keep the string in a local until the
    // search is done. Without the NUL test a C string search would see only the part before it and
    // could match a shorter identifier.
    return narrow.find('\0') == std::string::npos ? narrow.c_str() : nullptr;
}

} // namespace

// Known channels take precedence over the plain identifier names. The output is written in either
// case, with the result of the second search when no row matches.
int& CFunzioni::FindFidByIdentifier(int& out, const std::wstring& identifier)
{
    const std::string narrow = NarrowByLowByte(identifier);
    if (const SKnownChannel* row = ::FindKnownChannelByIdentifier(IdentifierText(narrow)))
        out = static_cast<int>(row->fid);
    else
        out = static_cast<int>(FindChannelIdentifierFid(IdentifierText(narrow)));
    return out;
}

const SKnownChannel* CFunzioni::FindKnownChannelByIdentifier(const std::wstring& identifier)
{
    const std::string narrow = NarrowByLowByte(identifier);
    return ::FindKnownChannelByIdentifier(IdentifierText(narrow));
}

// The leading :: reaches the free function; without it this method would call itself forever.
const SKnownChannel* CFunzioni::FindKnownChannel(FID code) { return ::FindKnownChannel(code); }

bool CFunzioni::GetKnownChannelScaling(FID code, int* channelCode, float* scale, std::wstring& unit)
{
    const SKnownChannel* row = ::FindKnownChannel(code);
    if (row == nullptr)
        return false;
    if (channelCode != nullptr)
        *channelCode = row->code;
    // A scale that is not positive, like an empty unit below, leaves the caller's value as it was
    // while the result is still true. Callers should set defaults beforehand.
    if (scale != nullptr && row->scale > 0)
        *scale = row->scale;
    if (row->unit[0] != '\0')
        unit = Widen(row->unit);
    return true;
}

// Starts the walk that NextStandardChannel and CurrentStandardChannel continue. They share one
// cursor in the object, so two walks at once on the same object would disturb each other.
const SKnownChannel* CFunzioni::FirstStandardChannel()
{
    const auto table = GetStandardChannelTable();
    if (table.empty())
        return nullptr;
    standardCursor_ = 0;
    return &table[0];
}

const SKnownChannel* CFunzioni::NextStandardChannel()
{
    const auto table = GetStandardChannelTable();
    const uint32_t end = static_cast<uint32_t>(table.size() - 1);
    if (standardCursor_ == kCursorNotStarted || standardCursor_ >= end)
        return nullptr;
    ++standardCursor_;
    // On reaching the end row the cursor stays there, and further calls give null until the walk
    // is restarted. With three channels and an end row, the calls after the first give rows 1 and
    // 2, then null.
    return standardCursor_ == end ? nullptr : &table[standardCursor_];
}

// Gives the row under the cursor without moving it; null before the first call and once the end is
// reached.
const SKnownChannel* CFunzioni::CurrentStandardChannel() const
{
    const auto table = GetStandardChannelTable();
    if (standardCursor_ == kCursorNotStarted || standardCursor_ >= table.size() - 1)
        return nullptr;
    return &table[standardCursor_];
}

namespace
{

// From the cursor on, the first row whose channel code is listed; the end row gives null.
const SKnownChannel* WalkExtCursor(uint32_t& cursor)
{
    const auto table = GetExtChannelTable();
    const uint32_t end = static_cast<uint32_t>(table.size() - 1);
    // Does not move when the cursor is already on a listed row, so a caller that wants the next
    // one must step first.
    while (cursor < end && !IsListedExtChannelCode(table[cursor].code))
        ++cursor;
    if (cursor >= end)
    {
        cursor = end;
        return nullptr;
    }
    return &table[cursor];
}

} // namespace

// The first listed row need not be row 0, since unlisted rows at the front are passed over. This
// cursor is independent of the standard one.
const SKnownChannel* CFunzioni::FirstExtChannel()
{
    extCursor_ = 0;
    return WalkExtCursor(extCursor_);
}

const SKnownChannel* CFunzioni::NextExtChannel()
{
    const uint32_t end = static_cast<uint32_t>(GetExtChannelTable().size() - 1);
    if (extCursor_ == kCursorNotStarted || extCursor_ >= end)
        return nullptr;
    // Without this step the walk would return the same row again.
    ++extCursor_;
    return WalkExtCursor(extCursor_);
}

// This listing and the four after it append without emptying the list, so several tables can be
// gathered in one.
void CFunzioni::ListStandardChannels(TKnownChannelRows& out) { AppendRows(GetStandardChannelTable(), out); }

void CFunzioni::ListLapChannels(TKnownChannelRows& out) { AppendRows(GetLapChannelTable(), out); }

void CFunzioni::ListSystemTimeChannels(TKnownChannelRows& out) { AppendRows(GetSystemTimeChannelTable(), out); }

void CFunzioni::ListPositionChannels(TKnownChannelRows& out) { AppendRows(GetPositionChannelTable(), out); }

void CFunzioni::ListMiscChannels(TKnownChannelRows& out) { AppendRows(GetMiscChannelTable(), out); }

// ---- Descriptor lists ----

int CFunzioni::ListGpsPacketChannels(TChannelDescriptorList& out)
{
    // The end row as stop PHI means that the whole layout is listed.
    return AppendPacketDescriptors(SelectDecoderTable(FID_DETTAGLI_GPS, FID_SPEC_GPS_KELNAVSOL), kFidPhiEndRow, out);
}

// Returns FID_PHI_CODE when the listing stopped at a status field, or the end row's PHI if the
// layout has none.
int CFunzioni::ListLapPacketChannels(TChannelDescriptorList& out)
{
    // The status fields at the end of the layout are not channels of their own.
    return AppendPacketDescriptors(SelectDecoderTable(FID_DETTAGLI_LAPTIME, FID_SPEC_LAPTIME_KEL2Gv3), FID_PHI_CODE,
                                   out);
}

int CFunzioni::ListRollingTimeChannels(TChannelDescriptorList& out)
{
    return AppendPacketDescriptors(SelectDecoderTable(FID_DETTAGLI_ROLL_TIME, 0), kFidPhiEndRow, out);
}

int CFunzioni::ListBestTimeChannels(TChannelDescriptorList& out)
{
    return AppendPacketDescriptors(SelectDecoderTable(FID_DETTAGLI_BEST_TIME, 0), kFidPhiEndRow, out);
}

// ---- Name maps ----

int CFunzioni::MapGpsNavChannelNames(TFidNameMap& out)
{
    // The same layout as in ListGpsPacketChannels, so the codes of both agree; rows without a long
    // name appear only in the descriptor list.
    return MapPacketChannelNames(SelectDecoderTable(FID_DETTAGLI_GPS, FID_SPEC_GPS_KELNAVSOL), out);
}

int CFunzioni::MapGpsAccelChannelNames(TFidNameMap& out)
{
    // This layout has a getter of its own, as have those of luminosity and safe ignition; the
    // other layouts here are selected by detail and spec.
    return MapPacketChannelNames(GetGpsAccelerationLayout(), out);
}

int CFunzioni::MapGpsHourChannelNames(TFidNameMap& out)
{
    return MapPacketChannelNames(SelectDecoderTable(FID_DETTAGLI_GPS, FID_SPEC_GPS_KEL_HOURS), out);
}

int CFunzioni::MapGpsDateChannelNames(TFidNameMap& out)
{
    return MapPacketChannelNames(SelectDecoderTable(FID_DETTAGLI_GPS, FID_SPEC_GPS_KEL_DATE), out);
}

int CFunzioni::MapGpsWeekTimeChannelNames(TFidNameMap& out)
{
    return MapPacketChannelNames(SelectDecoderTable(FID_DETTAGLI_GPS, FID_SPEC_GPS_KEL_TIME), out);
}

int CFunzioni::MapTotalOdometerChannelNames(TFidNameMap& out)
{
    return MapPacketChannelNames(SelectDecoderTable(FID_DETTAGLI_TOTAL_ODOMETER, 0), out);
}

int CFunzioni::MapTripOdometerChannelNames(TFidNameMap& out)
{
    return MapPacketChannelNames(SelectDecoderTable(FID_DETTAGLI_RESETTABLE_ODOMETER, 0), out);
}

int CFunzioni::MapLuminosityChannelName(TFidNameMap& out) { return MapPacketChannelNames(GetLuminosityLayout(), out); }

int CFunzioni::MapSafeIgnitionChannelName(TFidNameMap& out)
{
    return MapPacketChannelNames(GetSafeIgnitionLayout(), out);
}

// These names are fixed here, not read from a packet layout, so there is no closing PHI to return.
void CFunzioni::MapLapTimeChannelNames(TFidNameMap& out)
{
    Insert(out, 0x992, "LapT", "Lap Time");
    Insert(out, 0x1712, "RunT", "Rolling Time");
    Insert(out, 0x2192, "RlST", "Rolling Sess Time");
    Insert(out, 0x1392, "PreT", "Predictive Time");
    Insert(out, 0x1B92, "PT+-", "+- Test Best Time");
    Insert(out, 0x1312, "best", "Best Time");
}

// Differs from MapLapTimeChannelNames in one entry: 0x2412 takes the place of 0x1B92 under the
// same short name. A map filled by both holds two codes named "PT+-", so that name does not
// identify a channel.
void CFunzioni::MapRefLapTimeChannelNames(TFidNameMap& out)
{
    Insert(out, 0x992, "LapT", "Lap Time");
    Insert(out, 0x1712, "RunT", "Rolling Time");
    Insert(out, 0x2192, "RlST", "Rolling Sess Time");
    Insert(out, 0x1392, "PreT", "Predictive Time");
    Insert(out, 0x2412, "PT+-", "+- Ref Time");
    Insert(out, 0x1312, "best", "Best Time");
}

void CFunzioni::MapLapNumberChannelNames(TFidNameMap& out)
{
    Insert(out, 0x130B, "BLAP", "Best Lap Num");
    Insert(out, 0x170B, "RLAP", "Rolling Lap Num");
}

void CFunzioni::MapLapCounterName(TFidNameMap& out) { Insert(out, 0x98B, "LAP", "LAP"); }

// Forwards, so both methods add the same single entry.
void CFunzioni::MapLapCounterNameAlt(TFidNameMap& out) { MapLapCounterName(out); }
