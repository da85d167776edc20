/*
 * Serves the descriptor, unit, enumerator and converter queries of CFunzioni, and makes its
 * instances. Unit calls go straight to UnitServices or to the unit table lookups. Vocabulary calls
 * share a few templates over constant enumerator tables, which hold narrow text: results are
 * widened on the way out, and names searched for are narrowed on the way in. Descriptor queries
 * read the array given at construction, while the other queries here work from their arguments and
 * the tables, so they answer alike on an instance without descriptors.
 */
#include "kel-lib-funzioni/src/funzioni.h"

#include <cstring>
#include <iterator>
#include <new>

namespace
{

// A null text gives an empty string. The test is needed because building a string_view from a null
// pointer is undefined.
std::wstring Widen(const char* text)
{
    return WidenBytes(text != nullptr ? std::string_view(text) : std::string_view());
}

// Returns the id of the first row whose name matches exactly. An unknown name gives 0, so a caller
// cannot tell it from a row whose own id is 0.
template <size_t N>
int FindEnumerator(const SFidEnumerator (&table)[N], const std::wstring& name)
{
    const std::string narrow = NarrowByLowByte(name);
    for (const SFidEnumerator& row : table)
    {
        if (narrow == row.name)
            return static_cast<int>(row.id);
    }
    return 0;
}

// Places each name at the index equal to its id, whatever the row order, so a caller can index the
// result by field value. This needs every id in a table of N rows to lie in 0 to N-1; a table with
// gaps would write past the end.
template <size_t N>
void FillById(std::vector<std::wstring>& out, const SFidEnumerator (&table)[N])
{
    out.resize(N);
    for (const SFidEnumerator& row : table)
        out[static_cast<size_t>(row.id)] = Widen(row.name);
}

template <size_t N>
std::wstring& EnumName(std::wstring& out, const SFidEnumerator (&table)[N], int index)
{
    // The cast folds both range checks into one: -1 becomes 4294967295, which is past the end of
    // the table and gives an empty name. The index is a row position here, not an id looked up.
    if (static_cast<unsigned>(index) >= N)
        out = std::wstring();
    else
        out = Widen(table[index].name);
    return out;
}

// A descriptor matches a pattern through a field of its packet, or by PHI, OBJ and POS.
bool DescriptorMatches(const SChannelDescriptor& descriptor, FID pattern)
{
    const FID code = descriptor.fp_code;
    // A package descriptor stands for a whole packet, so it also matches the code of a field
    // inside it. Its dettagli and spec select the packet to search.
    if (FidPhi(code) == FID_PHI_PACKAGE &&
        IsFidInPacket(static_cast<int>(FidDettagli(code)), static_cast<int>(FidSpec(code)), pattern))
        return true;
    // Without this test a zero pattern would match every descriptor, since each part below treats
    // zero as a wildcard.
    if (pattern == 0)
        return false;
    // A zero part of the pattern accepts anything, so a pattern with only PHI set finds the first
    // descriptor of that quantity, whatever its OBJ and POS.
    return (FidPhi(pattern) == 0 || FidPhi(pattern) == FidPhi(code)) &&
           (FidObj(pattern) == 0 || FidObj(pattern) == FidObj(code)) &&
           (FidPos(pattern) == 0 || FidPos(pattern) == FidPos(code));
}

} // namespace

std::string NarrowByLowByte(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    // Units that differ only above the low byte become equal: 0x0141 gives 0x41, the same byte as
    // the letter A.
    for (wchar_t c : text)
        out.push_back(static_cast<char>(static_cast<uint32_t>(c) & 0xFFu));
    return out;
}

// A null array forces the count to 0, so loops bounded by the count never touch the pointer.
CFunzioni::CFunzioni(const SChannelDescriptor* descriptors, uint64_t count)
    : descriptors_(descriptors), descriptorCount_(descriptors != nullptr ? count : 0)
{
}

IFunzioni* GetFunzioni()
{
    // The object has static storage, so callers must not delete the returned pointer.
    static CFunzioni instance;
    return &instance;
}

CFunzioni* CreateFunzioni(const SChannelDescriptor* descriptors, uint64_t count)
{
    // The nothrow form turns a failed allocation into null instead of an exception, so callers
    // must test the result.
    return new (std::nothrow) CFunzioni(descriptors, count);
}

CFunzioni* NewFunzioni() { return new (std::nothrow) CFunzioni(); }

// ---- Descriptors ----

uint32_t CFunzioni::GetDescriptorHash(uint32_t index, const SHashScaling* scaling)
{
    return HashListedDescriptor(descriptors_, descriptorCount_, index, scaling);
}

uint32_t CFunzioni::HashDescriptor(const SChannelDescriptor* descriptor, const SHashScaling* scaling)
{
    return HashChannelDescriptor(descriptor, scaling);
}

// Scans in array order and returns the first match, so the order of the session's descriptors
// decides between several candidates. The pointer leads into the borrowed array and lives only as
// long as that array.
const SChannelDescriptor* CFunzioni::FindDescriptor(FID pattern)
{
    for (uint64_t i = 0; i < descriptorCount_; ++i)
    {
        if (DescriptorMatches(descriptors_[i], pattern))
            return &descriptors_[i];
    }
    return nullptr;
}

// ---- Units ----

int& CFunzioni::GetUnitRowFid(int& out, FID code)
{
    const SUnitRow* row = FindUnitRow(code);
    // A code without a unit row gives 0.
    out = row != nullptr ? static_cast<int>(row->fid) : 0;
    return out;
}

std::wstring& CFunzioni::GetDefaultUnitTextByQuantity(std::wstring& out, FID code)
{
    return UnitServices::GetDefaultUnitTextByQuantity(out, code);
}

std::wstring& CFunzioni::GetDefaultUnitText(std::wstring& out, FID code)
{
    return UnitServices::GetDefaultUnitText(out, code);
}

std::wstring& CFunzioni::GetUnitText(std::wstring& out, FID code, const std::wstring& unit)
{
    return UnitServices::GetUnitText(out, code, unit);
}

int CFunzioni::GetUnitDecimals(FID code, const std::wstring& unit, int requested)
{
    return UnitServices::GetUnitDecimals(code, unit, requested);
}

int CFunzioni::GetUnitDefaultDecimals(FID code, const std::wstring& unit)
{
    return UnitServices::GetUnitDefaultDecimals(code, unit);
}

int CFunzioni::GetUnitMaxDecimals(FID code, const std::wstring& unit)
{
    return UnitServices::GetUnitMaxDecimals(code, unit);
}

int CFunzioni::GetUnitMinDecimals(FID code, const std::wstring& unit)
{
    return UnitServices::GetUnitMinDecimals(code, unit);
}

// The leading :: picks the free function; without it the method would call itself without end.
float CFunzioni::GetDefaultOffset(FID code) { return ::GetDefaultOffset(code); }

void CFunzioni::ListUnitNames(FID code, std::list<std::wstring>& out) { UnitServices::ListUnitNames(code, out); }

void CFunzioni::MapUnitNames(FID code, std::map<std::wstring, std::wstring>& out, bool primariesOnly)
{
    UnitServices::MapUnitNames(code, out, primariesOnly);
}

void CFunzioni::ListQuantityChannels(std::map<int, SQuantityChannels>& out, const std::set<FID>& filters,
                                     const std::set<FID>* exact)
{
    UnitServices::ListQuantityChannels(out, filters, exact);
}

void CFunzioni::GetPositionChoices(FID code, std::map<int, std::wstring>& sides, std::map<int, std::wstring>& others,
                                   int* first, int* second)
{
    UnitServices::GetPositionChoices(code, sides, others, first, second);
}

void CFunzioni::ListAllUnits(std::vector<SQuantityUnitName>& out) { UnitServices::ListAllUnits(out); }

const SUnitRecord* CFunzioni::FindUnitRecord(FID code, const std::wstring& unit)
{
    return UnitServices::FindUnitRecord(code, unit);
}

void CFunzioni::GetUnitConversion(SUnitRecord& out, FID code, const std::wstring& from, const std::wstring& to)
{
    UnitServices::GetUnitConversion(out, code, from, to);
}

// ---- ECU GPS fields ----

int CFunzioni::GetEcuGpsFieldIndex(FID code)
{
    // Whole codes are compared, so a code that differs in any field, even with the same quantity,
    // gives -1.
    switch (code)
    {
    case 0xB8A07: // latitude
        return 1;
    case 0xB8A87: // longitude
        return 2;
    case 0xB8107: // altitude
        return 3;
    case 0xB940B: // satellite number
        return 15;
    case 0xB950B: // master clock number
        return 9;
    case 0xB8008: // distance
        return 16;
    default: return -1;
    }
}

int CFunzioni::GetEcuGpsLapFieldIndex(FID code)
{
    // Index 0 is a real answer here (lap time), so callers must test for -1 and not for zero.
    switch (code)
    {
    case 0xB898B: // lap number
        return 2;
    case 0xB8992: // lap time
        return 0;
    default: return -1;
    }
}

// ---- Enumerator vocabulary ----

std::wstring& CFunzioni::GetQuantityEnumName(std::wstring& out, int phi)
{
    return EnumName(out, kFidPhiEnumerators, phi);
}

std::wstring& CFunzioni::GetObjectEnumName(std::wstring& out, int obj)
{
    return EnumName(out, kFidObjEnumerators, obj);
}

// Uses the text of each row, not the enumerator name that GetQuantityEnumName gives. Since emplace
// does not replace, entries already in the map under the same id are kept.
void CFunzioni::MapQuantityTexts(std::map<int, std::wstring>& out)
{
    for (const SFidEnumerator& row : kFidPhiEnumerators)
        out.emplace(static_cast<int>(row.id), Widen(row.text));
}

int CFunzioni::FindQuantityByEnumName(const std::wstring& name) { return FindEnumerator(kFidPhiEnumerators, name); }

int CFunzioni::FindObjectByEnumName(const std::wstring& name) { return FindEnumerator(kFidObjEnumerators, name); }

int CFunzioni::FindPositionByEnumName(const std::wstring& name) { return FindEnumerator(kFidPosEnumerators, name); }

int CFunzioni::FindFrontRearByEnumName(const std::wstring& name)
{
    return FindEnumerator(kFidFrontRearEnumerators, name);
}

void CFunzioni::GetFidVocabulary(std::vector<std::wstring>& phi, std::vector<std::wstring>& obj,
                                 std::vector<std::wstring>& pos, std::vector<std::wstring>& dettagli,
                                 std::vector<std::wstring>& specGps, std::vector<std::wstring>& specLapTime,
                                 std::vector<std::wstring>& specRaceTiming, std::vector<std::wstring>& numbered,
                                 std::vector<std::wstring>& inOut, std::vector<std::wstring>& leftRight,
                                 std::vector<std::wstring>& frontRear, std::vector<std::wstring>& upDown,
                                 std::vector<std::wstring>& numbers)
{
    // FillById resizes its vector and overwrites by id, whereas numbered and numbers are appended
    // to. Those two must arrive empty if their indexes are to equal the field values.
    FillById(phi, kFidPhiEnumerators);
    FillById(obj, kFidObjEnumerators);
    FillById(pos, kFidPosEnumerators);
    FillById(dettagli, kFidDettagliEnumerators);
    FillById(specGps, kFidSpecGpsEnumerators);
    FillById(specLapTime, kFidSpecLapTimeEnumerators);
    FillById(specRaceTiming, kFidSpecRaceTimingEnumerators);
    // The two meanings of bit 22.
    numbered.push_back(L"Position");
    numbered.push_back(L"Number");
    FillById(inOut, kFidInOutEnumerators);
    FillById(leftRight, kFidLeftRightEnumerators);
    FillById(frontRear, kFidFrontRearEnumerators);
    FillById(upDown, kFidUpDownEnumerators);
    // Gives the texts "0" to "63", one for each value of a six-bit number.
    for (int n = 0; n < 64; ++n)
        numbers.push_back(std::to_wstring(n));
}

// ---- Converters ----

CConverter* CFunzioni::CreateConverter(const SChannelDescriptor* descriptor, FID code, const std::wstring& unit,
                                       bool valueAtStart, int decimals, int paddingMode, int width)
{
    // The unit text is resolved to its record here, so the converter is handed the record and not
    // the text.
    const SUnitRecord* record = UnitServices::FindUnitRecord(code, unit);
    return new (std::nothrow) CConverter(descriptor, code, record, valueAtStart, decimals, paddingMode, width);
}
