#pragma once
// Codes of a track variant: track type, surface, source kind and standard length, with their
// short texts (exchange formats), display names (translated) and the nearest standard length.
#include "kel-lib-tkk/src/track-formats/tkk-records.h"

#include <cstdint>
#include <string>

constexpr int32_t kTrackTypeUnknown = 13;
constexpr int32_t kSurfaceUnknown = 17;

// Exact, case-sensitive match of a whole short text; kTrackTypeUnknown otherwise.
int32_t ParseTrackType(const std::wstring& text);
// Empty for a type without a short text.
std::wstring TrackTypeToText(int32_t type);
// For a type without a name: empty when emptyWhenUnnamed, else the name of a race track.
std::wstring TrackTypeDisplayName(int32_t type, bool emptyWhenUnnamed);
bool IsClosedCircuitType(int32_t type);
bool IsPointToPointType(int32_t type);

int32_t ParseSurfaceType(const std::wstring& text);
std::wstring SurfaceTypeToText(int32_t surface);
// For a value that is no single surface: empty when emptyWhenUnnamed, else the name of paved.
std::wstring SurfaceDisplayName(int32_t surface, bool emptyWhenUnnamed);

std::wstring TrackSourceName(int32_t source);

// Standard lengths are codes in units of 0.0001 m; 0 is a custom length.
std::wstring StandardLengthName(int32_t code);
bool IsStandardLengthCode(int32_t code);
// Clears both length fields, then stores the code when it is a known one and the length when given.
void SetStandardLength(STagInfoVarianteTKK_fw& variant, const int32_t* code, const float* length);
bool IsOvalLengthCountry(const std::wstring& country);
// The nearest candidate code, the custom length 0 competing at distance |length|; ties go to the
// smaller code.
int32_t NearestDragStripLength(double metres);
int32_t NearestOvalLength(double metres);
// Updates the code for the type: an oval takes the nearest oval length in the countries that use
// them (else custom), a drag strip the nearest drag length, type 4 and unknown types keep it, the
// others are custom.
void StandardLengthForType(int32_t type, double metres, const std::wstring& country, int32_t& code);
