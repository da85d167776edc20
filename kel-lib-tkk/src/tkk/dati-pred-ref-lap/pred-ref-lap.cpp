/*
 * Stores a reference lap as nested atom tags and reads it back: an outer "TBFi" holds "TBHe", a
 * text header of key=value items, and "TBSm", the packed samples. WriteToFile thins the samples
 * and renews the guid before it encodes, so saving changes the record in memory too. ReadFromFile
 * resets the record, finds both inner tags and takes the header apart item by item. HeaderText and
 * ReadItem share the keys and the fixed column positions, so they must be changed together.
 */
#include "kel-lib-tkk/src/tkk/dati-pred-ref-lap/pred-ref-lap.h"

#include "kel-lib-atom-tag/src/iAtomTagEnc.h"
#include "kel-lib-funzioni/src/geodesy.h"
#include "kel-lib-tkk/src/tkk/tkk-io.h"
#include "kel-lib-tkk/src/track-formats/track-keys.h"
#include "kel-lib-util-func/src/files/filesystem.h"
#include "kel-lib-util-func/src/files/path-helpers.h"
#include "kel-lib-util-func/src/text/byte-order.h"
#include "kel-lib-util-func/src/text/calendar-time.h"
#include "kel-lib-util-func/src/text/format-string.h"
#include "kel-lib-util-func/src/text/number-text.h"
#include "kel-lib-util-func/src/text/string-utils.h"
#include "kel-lib-util-func/src/text/text-conversion.h"

#include <new>
#include <utility>

namespace
{
constexpr const char* kFile = "pred-ref-lap.cpp";
// Also the stride of the samples in the file, so a change in the struct's size makes files already
// written unreadable or misread.
constexpr size_t kSampleSize = sizeof(SPredRfLapSample);
constexpr uint8_t kVersion = 1;
// Both limits apply between kept samples: the time step in the unit of the sample's time field,
// the distance as the sum of the steps measured since the last kept sample.
constexpr uint32_t kMinTimeStep = 1500;
constexpr double kMinDistance = 10.0;

// A text field and the item key it is stored under.
struct STextItem
{
    const char* key;
    std::wstring SPredRfLap::*field;
};
constexpr STextItem kTextItems[] = {
    {"test_name", &SPredRfLap::test_name},     {"track_name", &SPredRfLap::track_name},
    {"tkk_name", &SPredRfLap::tkk_name},       {"md5_orig", &SPredRfLap::md5_orig},
    {"usr_comment", &SPredRfLap::usr_comment},
};

// Samples hold integers of 1e-7 degree: 451234567 stands for 45.1234567.
double SampleDistance(const SPredRfLapSample& a, const SPredRfLapSample& b)
{
    return HaversineDistance(a.latitude * 1e-7, a.longitude * 1e-7, b.latitude * 1e-7, b.longitude * 1e-7);
}

// The range must lie inside the item; ReadItem checks the item's size before each call.
int32_t Digits(const std::string& item, size_t from, size_t count)
{
    int32_t value = 0;
    for (size_t i = from; i < from + count; ++i)
        value = value * 10 + (item[i] - '0');
    return value;
}

void AppendItem(std::string& text, const char* format, ...)
{
    std::string item;
    va_list args;
    va_start(args, format);
    FormatStringV(item, format, args);
    va_end(args);
    text += item;
}

std::string HeaderText(const SPredRfLap& lap)
{
    std::string text;
    const std::tm& t = lap.date_time;
    AppendItem(text, "%s=%s|\r\n", "guid", WStringToUtf8(lap.guid).c_str());
    AppendItem(text, "%s=%02d/%02d/%02d|\r\n", "date", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
    AppendItem(text, "%s=%02d:%02d:%02d|\r\n", "hour", t.tm_hour, t.tm_min, t.tm_sec);
    AppendItem(text, "%s=%02u|\r\n", "best_time", lap.best_time);
    for (const STextItem& item : kTextItems)
        AppendItem(text, "%s=%s|\r\n", item.key, WStringToUtf8(lap.*item.field).c_str());
    return text;
}

// One header item into the record. An item too short for the value its key places (a key alone,
// a date or an hour cut short) gives nothing.
void ReadItem(SPredRfLap& lap, const std::string& item)
{
    // Matches on the beginning of the item and skips one character after the key, the "=". A new
    // key must therefore not start with one tested before it, or the earlier key would take its
    // items.
    auto value = [&](const char* key, std::string& out) {
        const size_t n = std::char_traits<char>::length(key);
        if (item.compare(0, n, key) != 0)
            return false;
        out = item.size() > n ? item.substr(n + 1) : std::string();
        return true;
    };
    std::string v;
    if (value("guid", v))
    {
        if (item.size() > 4)
            lap.guid = Utf8ToWString(v);
        return;
    }
    if (value("date", v))
    {
        // "date=07/03/2024" is 15 characters long, with the day at 5, the month at 8 and the year
        // at 11; it gives tm_mday 7, tm_mon 2 and tm_year 124.
        if (item.size() >= 15)
        {
            lap.date_time.tm_mday = Digits(item, 5, 2);
            lap.date_time.tm_mon = Digits(item, 8, 2) - 1;
            lap.date_time.tm_year = Digits(item, 11, 4) - 1900;
        }
        return;
    }
    if (value("hour", v))
    {
        if (item.size() >= 13)
        {
            lap.date_time.tm_hour = Digits(item, 5, 2);
            lap.date_time.tm_min = Digits(item, 8, 2);
            lap.date_time.tm_sec = Digits(item, 11, 2);
        }
        return;
    }
    if (value("best_time", v))
    {
        if (item.size() > 9)
            lap.best_time = StringToInt(v);
        return;
    }
    // An item whose key is not in the table either is ignored.
    for (const STextItem& text : kTextItems)
        if (value(text.key, v))
        {
            if (item.size() > std::char_traits<char>::length(text.key))
                lap.*text.field = Utf8ToWString(v);
            return;
        }
}
} // namespace

SPredRfLap::SPredRfLap(SPredRfLap&& other) noexcept { *this = std::move(other); }

// The exchange leaves the source's texts and samples empty, which a plain move would not promise
// for the strings; its date and best time keep their values. A new text field must be added to
// this list, or it is lost whenever a lap is moved.
SPredRfLap& SPredRfLap::operator=(SPredRfLap&& other) noexcept
{
    if (this == &other)
        return *this;
    for (std::wstring SPredRfLap::*field :
         {&SPredRfLap::guid, &SPredRfLap::test_name, &SPredRfLap::track_name, &SPredRfLap::tkk_name,
          &SPredRfLap::md5_orig, &SPredRfLap::usr_comment, &SPredRfLap::file_stem})
        this->*field = std::exchange(other.*field, std::wstring());
    samples = std::exchange(other.samples, std::vector<SPredRfLapSample>());
    date_time = other.date_time;
    best_time = other.best_time;
    return *this;
}

// Keeps the first and last sample and, between them, those far enough from the last kept one in
// time and distance. With times 0, 500, 1600 and 2000, the sample at 500 is passed over without
// being measured; 1600 adds a distance of 6, which is too little; 2000 adds 5 more, reaches 11 and
// is kept, and the sum starts again at 0.
void SPredRfLap::ThinSamples()
{
    if (samples.empty())
        return;
    std::vector<SPredRfLapSample> kept{samples.front()};
    uint32_t lastTime = samples.front().time;
    const SPredRfLapSample* previous = &samples.front();
    double summed = 0;
    // The last sample is left out of the loop because it is appended below unconditionally.
    for (size_t i = 1; i + 1 < samples.size(); ++i)
    {
        // Unsigned: a sample whose clock went back counts as far ahead.
        if (static_cast<uint32_t>(samples[i].time - lastTime) < kMinTimeStep)
            continue;
        summed += SampleDistance(*previous, samples[i]);
        previous = &samples[i];
        if (summed >= kMinDistance)
        {
            kept.push_back(samples[i]);
            lastTime = samples[i].time;
            summed = 0;
        }
    }
    kept.push_back(samples.back());
    // With three or fewer left, the full set stays. This also covers a single sample, which would
    // otherwise be stored twice, as first and as last.
    if (kept.size() > 3)
        samples = std::move(kept);
}

bool SPredRfLap::WriteToFile(const std::wstring& path)
{
    try
    {
        ThinSamples();
        // The guid must be renewed before HeaderText runs, as the header carries it.
        guid = NewTrackKeyText(1, 0);
        const std::string header = HeaderText(*this);
        std::vector<uint8_t> inner;
        AppendBinAtomTag(inner, "TBHe", reinterpret_cast<const uint8_t*>(header.data()), header.size(), kVersion);
        std::vector<uint8_t> sampleBytes(samples.size() * kSampleSize);
        for (size_t i = 0; i < samples.size(); ++i)
        {
            // Fields are written one by one in little-endian order at offsets 0, 4 and 8, so the
            // file does not depend on the machine's byte order; ReadFromFile uses the same
            // offsets.
            WriteLE<int32_t>(sampleBytes.data() + i * kSampleSize, samples[i].latitude);
            WriteLE<int32_t>(sampleBytes.data() + i * kSampleSize + 4, samples[i].longitude);
            WriteLE<uint32_t>(sampleBytes.data() + i * kSampleSize + 8, samples[i].time);
        }
        AppendBinAtomTag(inner, "TBSm", sampleBytes, kVersion);
        std::vector<uint8_t> file;
        if (!AppendBinAtomTag(file, "TBFi", inner, kVersion))
            return false;
        IFileSystem::CreateMissingFolders(path, false);
        return tkkio::ReplaceWholeFile(path, file.data(), file.size());
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

// Every failure returns before the first item is read, so a record that could not be read holds
// its defaults and nothing of its former content.
bool SPredRfLap::ReadFromFile(const std::wstring& path)
{
    *this = SPredRfLap();
    std::vector<uint8_t> bytes;
    if (!tkkio::ReadWholeFile(path, bytes, klog::kError, {kFile, "SPredRfLap::ReadFromFile"}))
        return false;
    std::vector<SAtomTagInfo> outer, nested;
    DecodeAtomTags(bytes.data(), bytes.size(), outer);
    for (const SAtomTagInfo& a : outer)
        DecodeAtomTags(a.payload, a.payloadLength, nested);
    // Pointers into `nested` are taken only after all tags are decoded, since a growing vector
    // could move its elements. If a name occurs twice, the first tag counts.
    const SAtomTagInfo* header = nullptr;
    const SAtomTagInfo* block = nullptr;
    for (const SAtomTagInfo& a : nested)
    {
        if (header == nullptr && a.name == "TBHe")
            header = &a;
        if (block == nullptr && a.name == "TBSm")
            block = &a;
    }
    // Both tags are required, and the block must hold a whole number of samples; an empty block is
    // accepted and gives a lap without samples.
    if (header == nullptr || block == nullptr || block->payloadLength % kSampleSize != 0)
        return false;
    std::vector<std::string> items;
    SplitString(std::string(reinterpret_cast<const char*>(header->payload), header->payloadLength), "|\r\n", items);
    for (const std::string& item : items)
        ReadItem(*this, item);
    // Runs after the loop because date and hour arrive as separate items and both have to be in
    // place.
    NormalizeTm(date_time);
    samples.resize(block->payloadLength / kSampleSize);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const uint8_t* at = block->payload + i * kSampleSize;
        samples[i] = {ReadLE<int32_t>(at), ReadLE<int32_t>(at + 4), ReadLE<uint32_t>(at + 8)};
    }
    return true;
}
