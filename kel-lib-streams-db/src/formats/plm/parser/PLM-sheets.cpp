// Setters of drag-run sheet records.
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "kel-lib-streams-db/src/formats/plm/parser/PLM.h"

namespace
{
// Byte offsets, within one run sheet, of the two numbers that SetRunSheetTime writes for the same
// time.
struct STimeSlots
{
    size_t ms;
    size_t tenths;
};

// By EPlmRunTime; the slots lie at odd, packed offsets.
constexpr STimeSlots kTimeSlots[] = {{507, 1293}, {511, 1297}, {515, 1301}, {519, 1305},  {523, 1309},  {527, 1313},
                                     {531, 1317}, {547, 1321}, {553, 1329}, {1281, 1325}, {1285, 1333}, {1289, 1337}};
} // namespace

bool CPLM::SetRunSheetTime(int index, EPlmRunTime time, uint32_t ms, uint32_t tenths)
{
    const int slot = static_cast<int>(time);
    uint8_t* sheet = RunSheet(index);
    // The slot is checked before the table is indexed, so a time outside the twelve entries
    // changes nothing; slot 7 puts the milliseconds at byte 547 and the tenths at 1321.
    if (!sheet || slot < 0 || static_cast<size_t>(slot) >= std::size(kTimeSlots))
        return false;
    plm::Put<uint32_t>(sheet, kTimeSlots[slot].ms, ms);
    plm::Put<uint32_t>(sheet, kTimeSlots[slot].tenths, tenths);
    SetModified();
    return true;
}
