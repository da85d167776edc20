#pragma once
// Model texts and icon stems of the second-generation devices, the relative paths of their icon
// images, and the grid cell of a measure by its wheel position. Keys match whole and with case;
// nothing is logged and "not found" is 0 or the empty text.
#include "kel-lib-funzioni/src/measure-code.h"

#include <cstdint>
#include <string>
#include <vector>

// The first code that carries the text (600 for the text of 600, 601 and 604).
uint32_t DeviceCodeFromModelText(const std::wstring& modelText);
std::wstring ModelTextFromDeviceCode(uint32_t deviceCode);

// By display name (or one of two model texts), or by code; both give the same stem for a device.
std::wstring IconStemFromDeviceName(const std::wstring& deviceName);
std::wstring IconStemFromDeviceCode(uint32_t deviceCode);

// "kel/icons/devices/<stem>/<stem>.png" and ".../<stem>_prw.png"; an unknown name leaves the stems
// empty.
std::wstring GetDeviceIconPath(const std::wstring& deviceName);
std::wstring GetDeviceIconPreviewPath(const std::wstring& deviceName);
// "<stem>/dev_<variant>_<stem><suffix>.png", without the icon folder prefix.
std::wstring GetDeviceVariantIconPath(const std::wstring& deviceName, const std::wstring& variant,
                                      const std::wstring& suffix);
std::wstring GetDeviceVariantIconPathByCode(uint32_t deviceCode, const std::wstring& variant,
                                            const std::wstring& suffix);

struct SGridCell
{
    int32_t row;
    int32_t column;
};

// One shape for the four: an object (two int32, read only by GetFixedCell), a measure code and a
// list of codes (read by the two list forms). Rows: front 0, centre 1, rear 2 (undefined as
// front); columns: left 0, centre 1, right 2 (undefined as left).
SGridCell GetFixedCell(const void* object, FID code, const std::vector<FID>& list);
SGridCell CellFromWheelPosition(const void* object, FID code, const std::vector<FID>& list);
// Row i + n * (front/rear row), where i is the first list entry with the code's quantity and
// object (n when none) and n the list's size.
SGridCell CellFromListAndPosition(const void* object, FID code, const std::vector<FID>& list);
SGridCell CellFromList(const void* object, FID code, const std::vector<FID>& list);
