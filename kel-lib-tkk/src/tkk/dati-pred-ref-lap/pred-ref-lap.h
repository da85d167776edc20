#pragma once
// A predicted reference lap: one recorded lap of a track kept as a file (".prl", and the day's
// best lap "todaybst.cfx") so that a logger can compare a running lap against it. The file is one
// atom "TBFi" holding the header text ("TBHe") and the samples ("TBSm").
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// 12 bytes in file and memory alike.
struct SPredRfLapSample
{
    int32_t latitude = 0;  // 1e-7 degree
    int32_t longitude = 0; // 1e-7 degree
    uint32_t time = 0;

    bool operator==(const SPredRfLapSample&) const = default;
};
static_assert(sizeof(SPredRfLapSample) == 12);

struct SPredRfLap
{
    std::wstring guid;
    std::tm date_time{};
    uint32_t best_time = 0;
    std::wstring test_name;
    std::wstring track_name;
    std::wstring tkk_name;
    std::wstring md5_orig;
    std::wstring usr_comment;
    // Not stored: the file name without folder and extension, set by the index builder.
    std::wstring file_stem;
    std::vector<SPredRfLapSample> samples;

    SPredRfLap() = default;
    SPredRfLap(const SPredRfLap&) = default;
    SPredRfLap& operator=(const SPredRfLap&) = default;
    // Takes over the texts and the samples; the source keeps its date and best time.
    SPredRfLap(SPredRfLap&& other) noexcept;
    SPredRfLap& operator=(SPredRfLap&& other) noexcept;

    // Replaces the record with the lap of the file; an empty record when it cannot be read.
    bool ReadFromFile(const std::wstring& path);
    // Thins the samples, gives the lap a new guid, makes the missing folders and writes the file
    // whole; false when it could not be written.
    bool WriteToFile(const std::wstring& path);
    // Keeps a sample only when enough time has passed and the lap has moved at least 10 m since
    // the last one kept; the first and last samples stay.
    void ThinSamples();
};
