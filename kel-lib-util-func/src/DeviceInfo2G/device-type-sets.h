#pragma once
// What the desktop side may do with a device, decided by its device type code alone (or together
// with one of the device's settings): fixed code sets, the display and bitmap format of a code,
// its storage areas. The device-information object forwards its capability queries here with the
// type code of its master identity; the sets carry no meaning of their own beyond their codes.
#include <cstdint>
#include <span>
#include <string>

// Family of a code: 601 and 604 belong to 600, 615 to 613; every other code is its own family.
uint32_t DeviceFamilyCode(uint32_t code);
// The asked code names the device when it is its type code or its family code.
bool IsDeviceTypeCode(uint32_t deviceCode, uint32_t asked);

bool TypeInSetA(uint32_t code);
bool TypeInSetB(uint32_t code);
bool TypeInSetC(uint32_t code);
bool TypeInSetD(uint32_t code);
bool TypeInSetE(uint32_t code);
bool TypeInSetF(uint32_t code);
bool TypeInSetG(uint32_t code);
bool TypeInSetH(uint32_t code);
bool TypeInSetI(uint32_t code);
bool TypeInSetJ(uint32_t code);
bool TypeInSetK(uint32_t code);
bool TypeInSetL(uint32_t code);
// Codes 800 and 801 count only while the display setting is 1, 2 or 3.
bool TypeInSetN(uint32_t code, int32_t dispParam);
bool TypeInSetO(uint32_t code);
bool TypeInSetP(uint32_t code);
bool TypeInSetQ(uint32_t code);
bool TypeInSetR(uint32_t code);
bool TypeInSetS(uint32_t code);
bool TypeInSetT(uint32_t code);
bool TypeInSetU(uint32_t code);
bool TypeInSetV(uint32_t code);
bool TypeInSetW(uint32_t code);
bool TypeInSetX(uint32_t code);
bool TypeInSetY(uint32_t code);

bool IsInTypeSetAAByCode(uint32_t code);
bool TypeInSetAB(uint32_t code);
bool TypeInSetAC(uint32_t code);
// Only while the device's "sys_tkk" setting is 0.
bool TypeInSetAE(uint32_t code, uint8_t tkkFlag);
bool TypeInSetAF(uint32_t code);
bool TypeInSetAH(uint32_t code);
bool TypeInSetAJ(uint32_t code);
bool TypeInSetAK(uint32_t code);
bool IsInTypeSetAL(uint32_t code);
// 1, 2 or 3.
int32_t TypeClass(uint32_t code);

// The "sys_sgs" setting for the codes that have it, else 0.
uint8_t SgsFlagOf(uint32_t code, uint8_t sgsFlag);
// The "sys_tkk" setting for the codes that follow it, 1 for the codes that always support it,
// else 0.
uint8_t TkkSupportOf(uint32_t code, uint8_t tkkFlag);

// Masters whose display slaves are collected (440, 441, 460), and the slave codes collected by
// the two slave-listing queries.
bool CollectsDisplaySlaves(uint32_t masterCode);
bool IsDisplaySlaveCode(uint32_t slaveCode);
bool IsListedSlaveCode(uint32_t slaveCode);

enum class WiFiCapability
{
    FromHardware, // decided by the WiFi module the hardware text names, or by a network connection
    Yes,
    No,
    UnknownCode,
};
WiFiCapability WiFiCapabilityOf(uint32_t code);

enum class DeviceBitmapFamily
{
    None,
    TwoColour,
    Rgb565,
    Rgb1555,
};
struct DeviceDisplay
{
    int32_t width;
    int32_t height;
    DeviceBitmapFamily family;
};
// 0 x 0 without a bitmap family for a code without a display.
DeviceDisplay DisplayOf(uint32_t code);
void DisplayResolution(uint32_t code, int32_t& width, int32_t& height);
// 1 for the two-colour displays, 2 for the colour ones, 0 otherwise.
int32_t DisplayKind(uint32_t code);
void DisplayAuxValue(uint32_t code, int32_t& value);
bool HasDeviceBitmapFormat(uint32_t code);
// A 32-bit BMP of the display's size into the device's bitmap file; the level's low byte sets the
// dark threshold of the two-colour format. False for a code without a bitmap family, which
// touches no file.
bool ConvertImageFileForDevice(uint32_t code, const std::wstring& source, const std::wstring& target, int32_t level);
bool ConvertPixelsForDevice(uint32_t code, int32_t width, int32_t height, const uint32_t* pixels,
                            const std::wstring& target, uint8_t level);

struct DeviceStorageArea
{
    const char* recordedFolder;
    const char* mediaFolder;
    const wchar_t* displayName;
};
// Empty for a device without separate storage areas.
std::span<const DeviceStorageArea> StorageAreasOf(uint32_t code);

// "system" and "System" turned into each other; any other text unchanged.
std::wstring SystemToCapital(const std::wstring& text);
std::wstring CapitalToSystem(const std::wstring& text);
