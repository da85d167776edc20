#pragma once
// Nation and sub-nation codes of track records: the stored 4-byte codes (ISO codes with a few
// legacy and numeric ones) and the display codes users and exchange formats see.
#include "kel-lib-tkk/src/track-formats/tkk-records.h"

#include <string>
#include <vector>

// False (both outputs empty) when the stored nation is empty.
bool NationCodesToIso(const uint8_t nation[4], const uint8_t subNation[4], std::wstring& displayNation,
                      std::wstring& displaySubNation);
void NationCodesFromIso(const std::wstring& displayNation, const std::wstring& displaySubNation, uint8_t nation[4],
                        uint8_t subNation[4]);
void SetNationCodesFromIso(STagInfoVarianteTKK_fw& variant, const std::wstring& displayNation,
                           const std::wstring& displaySubNation);
// Clears the field and copies up to 4 bytes.
void StoreNationCode(uint8_t field[4], const std::string& text);

// The summaries of known tracks that lend their nation to a position without one; empty unless a
// caller fills it.
std::vector<STrackSummary>& ReferenceTrackList();
// The display codes of the nearest reference track; "IT" (sub-nation untouched) and false when
// there is none, or when it is unplaced or has no nation either.
bool NationOfNearestTrack(double latitude, double longitude, std::wstring& displayNation,
                          std::wstring& displaySubNation);

// The record's display codes, from its nearest reference track when it has no nation: true when
// the stored nation is not empty.
bool GetDisplayNationCodes(const STagInfoVarianteTKK_fw& variant, std::wstring& displayNation,
                           std::wstring& displaySubNation);
bool GetSummaryDisplayNationCodes(const STrackSummary& summary, std::wstring& displayNation,
                                  std::wstring& displaySubNation);
