/*
 * Turns the raw samples of a channel into stored values, or passes whole records on to lap or GPS
 * handling. Set-up comes first: a descriptor gives sample size, format and period, a parsed
 * channel gives the storage, and a decoder gives the conversion. After that, single samples and
 * blocks go through the decoder into the channel, with coordinates taking their own path in the
 * single-sample call. The packet classes replace these calls and store no samples themselves.
 * Debug texts are produced under one shared option, which each logging method tests before it
 * touches its output.
 */
#include "kel-lib-streams-db/src/formats/tlm/parser/Kel-canale.h"

#include <cstring>
#include <new>
#include <sstream>

#include "kel-lib-streams-db/src/formats/ConverterOptions.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/ILapSink.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/TlmGpsBinding.h"
#include "kel-lib-util-func/src/text/byte-order.h"
#include "logging/log.h"

namespace
{

constexpr const wchar_t* kNotHere = L"Not supposed to be here!";

bool DebugTexts() { return GetConverterOptions()->statsWhenSamples; }

} // namespace

void LogNotHere(const klog::Site& site) { LogMessage(klog::kGlobal, klog::kError, site, kNotHere); }

// ---- CCanaleTLM ---------------------------------------------------------------------------------

CCanaleTLM::CCanaleTLM() : decoder_(this), stats_(this) { std::memset(&descriptor_, 0, sizeof descriptor_); }

CCanaleTLM::~CCanaleTLM() = default;

// Reports success with 0, so a channel without a real decoder goes on storing zeros instead of
// failing.
bool CCanaleTLM::DecodeFloat(const void*, float& out) const
{
    out = 0.0f;
    return true;
}

bool CCanaleTLM::DecodeDouble(const void*, double& out) const
{
    out = 0.0;
    return true;
}

// Returns true but leaves the caller's text as it was, so old content survives the call.
bool CCanaleTLM::FormatTextW(const void*, std::wstring&) { return true; }

bool CCanaleTLM::FormatText(const void*, std::string&) { return true; }

// Keeps exactly one typed pointer set for a non-null channel. The store methods test floatChannel_
// and otherwise use doubleChannel_ unchecked, so the two must change together. A channel still
// owned from an earlier call is destroyed.
void CCanaleTLM::SetParsedChannel(std::unique_ptr<CParsedChannel<float>> owned)
{
    // Taken before the move, which leaves `owned` null. The plain pointers stay in use after
    // ReleaseParsedChannel, so the new owner must keep the channel alive while samples still
    // arrive.
    CParsedChannel<float>* channel = owned.get();
    ownedChannel_ = std::move(owned);
    channel_ = channel;
    floatChannel_ = channel;
    doubleChannel_ = nullptr;
}

void CCanaleTLM::SetParsedChannel(std::unique_ptr<CParsedChannel<double>> owned)
{
    CParsedChannel<double>* channel = owned.get();
    ownedChannel_ = std::move(owned);
    channel_ = channel;
    // Must be cleared, because the float pointer is tested first and a stale one would win over
    // the new double channel.
    floatChannel_ = nullptr;
    doubleChannel_ = channel;
}

void CCanaleTLM::SetDecoder(IConverter* decoder)
{
    // Owning itself would make the object delete itself on destruction, so its own address is
    // treated as null.
    if (decoder == this)
        decoder = nullptr;
    // Resetting a unique_ptr to the pointer it already holds would delete the decoder and leave it
    // dangling.
    if (decoder != ownedDecoder_.get())
        ownedDecoder_.reset(decoder);
    decoder_ = ownedDecoder_ != nullptr ? ownedDecoder_.get() : this;
    // Refreshed with each change of decoder: DecodeRun prefers the context to the decoder, so an
    // old one would go on decoding by the previous rules.
    blockContext_ = decoder_->GetBlockContext();
}

bool CCanaleTLM::UseSeparateStats()
{
    // A repeated call keeps the existing separate record and its counts.
    if (stats_ != this)
        return true;
    // On failure stats_ still points at the object's own base, so counting can go on. Counts made
    // before a successful switch stay in the base and are not copied.
    ownedStats_.reset(new (std::nothrow) SStatMisura());
    if (ownedStats_ == nullptr)
        return false;
    stats_ = ownedStats_.get();
    return true;
}

int CCanaleTLM::ConvertiAndAddValore(uint64_t time, const uint8_t* value)
{
    // Without a channel the sample is dropped, with the same code as a stored one.
    if (channel_ == nullptr)
        return 0;
    // The parsed channel's code decides, not the decoder: coordinates bypass the decoder and are
    // scaled here.
    if (IsTlmCoordinateCode(ChannelFpCode()))
    {
        // Coordinates are 1e-7 degree integers or floats, stored as doubles in degrees; both
        // forms take four bytes, so a smaller sample is not read.
        if (descriptor_.sample_size < 4)
            return 1;
        double degrees;
        if (descriptor_.fmt == 21)
        {
            // For example 451234567 becomes 45.1234567 degrees. A float near 45 has steps of about
            // 0.000004 degrees and would lose the last digits.
            degrees = static_cast<double>(ReadLE32s(value)) * 1e-7;
        }
        else if (descriptor_.fmt == 6)
        {
            degrees = static_cast<double>(ReadLEFloat(value)) * 1e-7;
        }
        else
            return 1;
        return channel_->AddValore(time, degrees);
    }
    return StoreFloat(time, decoder_->GetFloatAlt(value));
}

int CCanaleTLM::ConvertiAndAddValori(uint64_t time, uint32_t count, const uint8_t* first)
{
    if (channel_ == nullptr || count == 0)
        return 0;
    const uint32_t stride = descriptor_.sample_size;
    const uint64_t period = descriptor_.period_us;
    // Decoded a chunk at a time on the stack: one decoder call per chunk, no allocation.
    constexpr uint32_t kChunk = 256;
    float values[kChunk];
    bool rejected = false;
    // A count of 600 runs as chunks of 256, 256 and 88. With a period of 1000 us they start at
    // time, time + 256000 and time + 512000, so the times match those of one unbroken run.
    for (uint32_t done = 0; done < count;)
    {
        const uint32_t n = (count - done < kChunk) ? count - done : kChunk;
        DecodeRun(first + static_cast<size_t>(done) * stride, stride, n, values);
        const uint64_t start = time + static_cast<uint64_t>(done) * period;
        const int code = floatChannel_ != nullptr ? floatChannel_->StoreValori(start, period, n, values)
                                                  : doubleChannel_->StoreValori(start, period, n, values);
        // Ends the whole block, since later chunks would need the same storage. Chunks stored
        // before this one remain.
        if (code == kAddValoreNoStorage)
            return kAddValoreNoStorage;
        // A rejection does not stop the loop: later chunks may still be stored, and the result
        // reports it at the end.
        if (code == kAddValoreRejected)
            rejected = true;
        done += n;
    }
    return rejected ? kAddValoreRejected : kAddValoreStored;
}

void CCanaleTLM::LogValore(const uint8_t* value, std::string& text)
{
    if (DebugTexts())
        decoder_->FormatText(value, text);
}

void CCanaleTLM::LogValori(uint32_t count, const uint8_t* first, std::string& text)
{
    if (!DebugTexts())
        return;
    // Each value gets a leading blank, and the finished list replaces the caller's text. With a
    // count of 0 the text becomes empty.
    std::ostringstream out;
    for (uint32_t i = 0; i < count; ++i)
        out << ' ' << decoder_->GetFloatAlt(first + static_cast<size_t>(i) * descriptor_.sample_size);
    text = out.str();
}

// ---- Packets ------------------------------------------------------------------------------------

int CCanaleTLM_Packet::ConvertiAndAddValori(uint64_t, uint32_t, const uint8_t*)
{
    // Packets are taken one record at a time; a block is logged as an error and dropped.
    LogNotHere("CCanaleTLM::ConvertiAndAddValori");
    return 0;
}

void CCanaleTLM_Packet::LogValori(uint32_t, const uint8_t*, std::string&)
{
    if (DebugTexts())
        LogNotHere("CCanaleTLM::LogValori");
}

int CCanaleTLM_GPS::ConvertiAndAddValore(uint64_t time, const uint8_t* value)
{
    // Without a trace the record is dropped silently.
    if (trace_ != nullptr)
        TlmAddRawGpsSample(trace_, time, value);
    return 0;
}

void CCanaleTLM_GPS::LogValore(const uint8_t* value, std::string& text)
{
    // Appends to the text, where the lap kinds replace it.
    if (DebugTexts())
        text += std::to_string(ReadLE32(value + 4));
}

// Ignores the time passed in and uses the one in the record's last four bytes, 28 to 31. The value
// must therefore hold the full 32 bytes, and laps_ must be set and outlive this object, as neither
// is checked here.
int CCanaleTLM_Lap_v2::ConvertiAndAddValore(uint64_t, const uint8_t* value)
{
    const uint32_t a = ReadLE32(value + 28);
    laps_->GestioneLap2GV2(value, a, value);
    // Low byte first: bytes 05 01 give lap 261.
    const uint16_t lap = ReadLE16(value + 2);
    laps_->AddLapLine(a, value[0], lap, value[1]);
    return 0;
}

void CCanaleTLM_Lap_v2::LogValore(const uint8_t*, std::string& text)
{
    if (DebugTexts())
        text = "Lap v2";
}

// Same steps as version 2 with the same first four bytes, but the time sits at 16 to 19, the end
// of a 20-byte record.
int CCanaleTLM_Lap_v3::ConvertiAndAddValore(uint64_t, const uint8_t* value)
{
    const uint32_t a = ReadLE32(value + 16);
    laps_->GestioneLap2GV3(value, a, value);
    const uint16_t lap = ReadLE16(value + 2);
    laps_->AddLapLine(a, value[0], lap, value[1]);
    return 0;
}

void CCanaleTLM_Lap_v3::LogValore(const uint8_t*, std::string& text)
{
    if (DebugTexts())
        text = "Lap v3";
}

// Drops a record of a known kind at debug level, so it does not appear among the errors that
// LogNotHere writes.
int CCanaleTLM_TotalOdometer::ConvertiAndAddValore(uint64_t, const uint8_t*)
{
    LogMessage(klog::kGlobal, klog::kDebug, "CCanaleTLM_TotalOdometer::ConvertiAndAddValore",
               L"Known ignored packet Total Odometer!");
    return 0;
}

void CCanaleTLM_TotalOdometer::LogValore(const uint8_t*, std::string& text)
{
    if (DebugTexts())
        text = "Known ignored packet Total Odometer!";
}

int CCanaleTLM_ResettableOdometer::ConvertiAndAddValore(uint64_t, const uint8_t*)
{
    LogMessage(klog::kGlobal, klog::kDebug, "CCanaleTLM_ResettableOdometer::ConvertiAndAddValore",
               L"Known ignored packet Resettable Odometer!");
    return 0;
}

void CCanaleTLM_ResettableOdometer::LogValore(const uint8_t*, std::string& text)
{
    if (DebugTexts())
        text = "Known ignored packet Resettable Odometer!";
}

int CCanaleTLM_BestTime::ConvertiAndAddValore(uint64_t, const uint8_t*)
{
    LogMessage(klog::kGlobal, klog::kDebug, "CCanaleTLM_BestTime::ConvertiAndAddValore",
               L"Known ignored packet Best Time!");
    return 0;
}

void CCanaleTLM_BestTime::LogValore(const uint8_t*, std::string& text)
{
    if (!DebugTexts())
        return;
    text = "Known ignored packet Best Time!";
    LogMessage(klog::kGlobal, klog::kDebug, "CCanaleTLM_BestTime::LogValore", L"Known ignored packet Best Time!");
}

// Replaces the packet version, which would log a block as an error.
void CCanaleTLM_BestTime::LogValori(uint32_t, const uint8_t*, std::string&)
{
    if (DebugTexts())
        LogMessage(klog::kGlobal, klog::kDebug, "CCanaleTLM_BestTime::LogValori", L"Known ignored packet Best Time!");
}

int CCanaleTLM_RollingTime::ConvertiAndAddValore(uint64_t, const uint8_t*)
{
    LogMessage(klog::kGlobal, klog::kDebug, "CCanaleTLM_RollingTime::ConvertiAndAddValore",
               L"Known ignored packet Rolling Time!");
    return 0;
}

void CCanaleTLM_RollingTime::LogValore(const uint8_t*, std::string& text)
{
    if (!DebugTexts())
        return;
    text = "Known ignored packet Rolling Time!";
    LogMessage(klog::kGlobal, klog::kDebug, "CCanaleTLM_RollingTime::LogValore", L"Known ignored packet Rolling Time!");
}

// Unlike the odometer and time kinds, a record arriving here is logged as an error, then dropped.
int CCanaleTLM_IgnoredPacket::ConvertiAndAddValore(uint64_t, const uint8_t*)
{
    LogNotHere("CCanaleTLM_IgnoredPacket::ConvertiAndAddValore");
    return 0;
}

void CCanaleTLM_IgnoredPacket::LogValore(const uint8_t*, std::string& text)
{
    if (!DebugTexts())
        return;
    text = "Not supposed to be here!";
    LogNotHere("CCanaleTLM_IgnoredPacket::LogValore");
}
