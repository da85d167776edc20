#pragma once
// Corrections of the measure codes that channels read from a vehicle's ECU or bus carry: given
// the connection, the ECU's maker and model, the channel name and the carried code, the code the
// channel should carry (for wheel speeds the wheel its name denotes). The table is constant data,
// so lookups are safe from any thread from the first call on.
#include <cstdint>
#include <span>
#include <string>

struct SEcuChannelFidRow
{
    uint32_t correctedFid;
    const wchar_t* channelName;
    const wchar_t* ecuModel;
    const wchar_t* ecuMaker;
    const wchar_t* connection;
};

struct SEcuChannelFidResult
{
    bool found;
    uint32_t fid; // the corrected code when found, else the carried one
};

// Texts match whole and with case; a row is found only under its carried code.
SEcuChannelFidResult GetEcuChannelFid(const std::wstring& connection, const std::wstring& maker,
                                      const std::wstring& model, const std::wstring& channelName, uint32_t carriedFid);

struct SEcuTableRow
{
    uint32_t carriedFid;
    SEcuChannelFidRow row;
};

// The whole table, ordered by carried code, then connection, maker, model, channel name and
// corrected code.
std::span<const SEcuTableRow> EcuChannelFidTable();
