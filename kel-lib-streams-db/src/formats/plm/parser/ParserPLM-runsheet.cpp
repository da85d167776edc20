// The run sheet of a drag run published as named values of the session.
#include <cmath>
#include <cstdint>
#include <limits>

#include "kel-lib-streams-db/src/formats/SessionVocabularies.h"
#include "kel-lib-streams-db/src/formats/plm/parser/ParserPLM.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PlmFormat.h"

namespace
{
// Offsets are bytes from the start of the sheet, and many are odd (607, 621), so fields are
// fetched by offset and not through a float pointer.
float F32(const uint8_t* sheet, size_t at) { return plm::Get<float>(sheet, at); }

// A float truncated toward zero; what no integer holds saturates (NaN gives 0).
int32_t Truncated(float value)
{
    // NaN compares false with both bounds below, so without this test it would reach the cast,
    // which is undefined for it.
    if (std::isnan(value))
        return 0;
    // As a float this bound rounds up to 2147483648, so the test catches just the values above the
    // range; the largest float below it, 2147483520, still converts.
    if (value >= 2147483647.0f)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Seconds from a time pair: the 0.1-ms form when it was recorded, else the millisecond one.
float PairSeconds(const uint8_t* sheet, size_t precise, size_t legacy)
{
    // Zero marks the fine time as not recorded: 12345 here gives 1.2345 s, while 0 with 1234 in
    // the older field gives 1.234 s.
    const uint32_t fine = plm::Get<uint32_t>(sheet, precise);
    if (fine != 0)
        return static_cast<float>(fine) / 10000.0f;
    return static_cast<float>(plm::Get<uint32_t>(sheet, legacy)) / 1000.0f;
}

float MsSeconds(const uint8_t* sheet, size_t at) { return static_cast<float>(plm::Get<uint32_t>(sheet, at)) / 1000.0f; }

// A text ends at its NUL or at the next field, whichever comes first.
std::string Text(const uint8_t* sheet, size_t at, size_t next) { return plm::FieldText(sheet, at, next - at); }
} // namespace

// Publishes fixed byte offsets of the sheet as session values; the furthest read is the four bytes
// at 1337, so a non-null sheet must hold at least 1341 bytes. Nothing is returned through the
// text, which is only emptied.
void CParserPLM::ReadRunSheet(std::wstring& text, const uint8_t* s)
{
    // Cleared before the null test, so a missing sheet also leaves the text empty, while the
    // session values stay as they were.
    text.clear();
    if (s == nullptr)
        return;
    SetSessionTextWide(L"Event", DragRunTypeName(s[506]));
    // The second offset is where the next field starts, so the name takes at most 40 bytes.
    SetSessionText(L"Run Name", Text(s, 64, 104));
    SetSessionInt(L"Drive Gear Teeth", plm::Get<int32_t>(s, 2));
    SetSessionInt(L"Driven Gear Teeth", plm::Get<int32_t>(s, 6));
    SetSessionValueWide(L"Wheel Circumference", F32(s, 10));
    SetSessionText(L"General Comments", Text(s, 104, 506));
    SetSessionValueWide(L"Wind Direction", static_cast<float>(plm::Get<int16_t>(s, 611)));
    SetSessionValueWide(L"Wind Speed", F32(s, 607));
    SetSessionTextWide(L"Weather", WeatherName(s[606]));
    SetSessionValueWide(L"Air Temperature", F32(s, 621));
    SetSessionValueWide(L"Humidity", F32(s, 625));
    SetSessionValueWide(L"Barometer", F32(s, 629));
    SetSessionValueWide(L"Corrected Air Factor", F32(s, 633));
    SetSessionValueWide(L"Density Altitude", F32(s, 637));
    SetSessionValueWide(L"Air Density Ratio", F32(s, 641));
    SetSessionValueWide(L"Dew Point", F32(s, 645));
    SetSessionText(L"Weather Comments", Text(s, 803, 953));
    SetSessionValueWide(L"Time Start Offset", MsSeconds(s, 649));
    SetSessionTextWide(L"Lane", LaneName(s[551]));
    // The 0.1-ms offset goes first and the millisecond one second; swapped, a time would come out
    // wrong by a factor of ten.
    SetSessionValueWide(L"Dial-In", PairSeconds(s, 1293, 507));
    SetSessionValueWide(L"Reaction", PairSeconds(s, 1297, 511));
    SetSessionValueWide(L"60'", PairSeconds(s, 1301, 515));
    SetSessionValueWide(L"330'", PairSeconds(s, 1305, 519));
    SetSessionValueWide(L"1/8th mile ET", PairSeconds(s, 1309, 523));
    SetSessionValueWide(L"ET Prediction", MsSeconds(s, 1257));
    SetSessionValueWide(L"330' mph", F32(s, 535));
    SetSessionValueWide(L"1/8th mph", F32(s, 539));
    // Stored as a float but published as an integer, so 7499.9 becomes 7499.
    SetSessionInt(L"Shift RPM", Truncated(F32(s, 1265)));
    SetSessionValueWide(L"Shift RPM Distance", F32(s, 1269));
    SetSessionValueWide(L"Shift RPM Time", PairSeconds(s, 1333, 1285));
    SetSessionInt(L"RPM / Shaft 1:1", Truncated(F32(s, 1273)));
    SetSessionValueWide(L"RPM / Shaft 1:1 Distance", F32(s, 1277));
    SetSessionValueWide(L"RPM / Shaft 1:1 Time", PairSeconds(s, 1337, 1289));
    SetSessionValueWide(L"Time Car Reaction", PairSeconds(s, 1325, 1281));
    SetSessionText(L"Performance Comments", Text(s, 653, 803));
    SetSessionInt(L"Maximum RPM", Truncated(F32(s, 565)));
    SetSessionValueWide(L"Maximum EGT", F32(s, 573));
    SetSessionValueWide(L"Maximum CHT", F32(s, 577));
    SetSessionText(L"Readings Comments", Text(s, 953, 1103));
    SetSessionInt(L"Launch: RPM", Truncated(F32(s, 581)));
    SetSessionValueWide(L"Launch: EGT", F32(s, 585));
    SetSessionValueWide(L"Launch: CHT", F32(s, 589));
    SetSessionText(L"Settings Comments", Text(s, 1103, 1257));
}
