#pragma once
// The 32-bit measure code that keys every channel, unit, quantity and decoder of the measures
// library, its field layout, the enumerator tables that name each field value, the pattern match
// between two codes and a diagnostic text of a code.
//
// Layout, from bit 0: PHI (0-6), OBJ (7-14; DETTAGLI when PHI is 26), POS (15-19; SPEC when PHI is
// 26), INOUT (20-21), numbered flag (22), then either a 6-bit number (23-28) or LEFTRIGHT (23-24),
// FRONTREAR (25-26) and UPDOWN (27-28); bits 29-31 are reserved and must be 0.
#include <cstddef>
#include <cstdint>
#include <string>

using FID = uint32_t;

// One row of an enumerator table: the field value, its enumerator name and its display text.
struct SFidEnumerator
{
    int64_t id;
    const char* name;
    const char* text;
};

constexpr uint32_t FidPhi(FID code) { return code & 0x7Fu; }
constexpr uint32_t FidObj(FID code) { return (code >> 7) & 0xFFu; }
constexpr uint32_t FidDettagli(FID code) { return (code >> 7) & 0xFFu; }
constexpr uint32_t FidPos(FID code) { return (code >> 15) & 0x1Fu; }
constexpr uint32_t FidSpec(FID code) { return (code >> 15) & 0x1Fu; }
constexpr uint32_t FidInOut(FID code) { return (code >> 20) & 0x3u; }
constexpr bool FidIsNumbered(FID code) { return ((code >> 22) & 0x1u) != 0; }
constexpr uint32_t FidNumber(FID code) { return (code >> 23) & 0x3Fu; }
constexpr uint32_t FidLeftRight(FID code) { return (code >> 23) & 0x3u; }
constexpr uint32_t FidFrontRear(FID code) { return (code >> 25) & 0x3u; }
constexpr uint32_t FidUpDown(FID code) { return (code >> 27) & 0x3u; }
constexpr uint32_t FidReserved(FID code) { return code >> 29; }

// PHI | OBJ << 7 | POS << 15 | INOUT << 20 | LEFTRIGHT << 23 | FRONTREAR << 25 | UPDOWN << 27.
constexpr FID MakeFid(uint32_t phi, uint32_t obj = 0, uint32_t pos = 0, uint32_t inout = 0, uint32_t leftRight = 0,
                      uint32_t frontRear = 0, uint32_t upDown = 0)
{
    return (phi & 0x7Fu) | (obj & 0xFFu) << 7 | (pos & 0x1Fu) << 15 | (inout & 0x3u) << 20 | (leftRight & 0x3u) << 23 |
           (frontRear & 0x3u) << 25 | (upDown & 0x3u) << 27;
}
// The numbered form: bit 22 set and the number in bits 23-28.
constexpr FID MakeNumberedFid(uint32_t phi, uint32_t obj, uint32_t pos, uint32_t inout, uint32_t number)
{
    return (phi & 0x7Fu) | (obj & 0xFFu) << 7 | (pos & 0x1Fu) << 15 | (inout & 0x3u) << 20 | 1u << 22 |
           (number & 0x3Fu) << 23;
}

// PHI of the end row of every static table keyed by a code.
inline constexpr uint32_t kFidPhiEndRow = 48;
// End row of the unit table and of the second measure table (PHI 48, OBJ 102).
inline constexpr FID kFidUnitTableEnd = 0x3330;
// End row of the packet layout, built-in channel and channel-name tables (PHI 48, OBJ 102, POS 27).
inline constexpr FID kFidChannelTableEnd = 0xdb330;

#include "kel-lib-funzioni/src/measure-code-data.h"

// 1 when the code matches the pattern, else 0. A pattern field that is 0 matches anything; a
// pattern of 0 matches nothing. PHI, OBJ and POS are always compared; with `full` non-zero the
// numbered flag and the 2-bit side groups are compared too. Bits 29-31 are never compared.
int MatchFid(FID pattern, FID code, int full);

// One line naming every field of the code by its enumerator name, with "PHI err", "OBJ err",
// "POS err", "DET err", "SPE err" for fields out of range.
std::wstring DescribeFidErrors(FID code);

// Display texts of the PHI, OBJ and POS rows; empty for an index outside the table.
std::wstring GetQuantityName(int phi);
std::wstring GetMeasuredObjectName(int obj);
std::wstring GetPositionName(int pos);
