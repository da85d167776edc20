#pragma once
// The per-channel converter objects of a TLM parse. Every channel described by a "CHS" record gets
// one: a measured channel decodes each raw sample and appends it to its parsed channel; a packet
// channel hands lap records to the parser's lap handling, navigation records to a GPS trace, or
// drops the record. Each object also counts the records it was given by kind.
//
// A converter object is itself an IConverter that decodes every value as 0, and it stays its own
// decoder until the channel maps give it a real one.
#include <cstdint>
#include <memory>
#include <string>

#include "kel-lib-funzioni/src/channel-converter.h"
#include "kel-lib-funzioni/src/channel-descriptor.h"
#include "kel-lib-streams-db/src/formats/ChannelStats.h"
#include "kel-lib-streams-db/src/formats/ParsedChannel.h"
#include "logging/log.h"

class ILapSink;
class ILmGpsTrace;

#pragma pack(push, 1)
// Copy of a channel's "FT1" payload; not interpreted.
struct SChannelFt1Record
{
    uint16_t id = 0;
    uint32_t word = 0;
    float value = 1.0f;
};
// Copy of a channel's "CDE" payload; not interpreted.
struct SChannelCdeRecord
{
    uint16_t id = 0xFFFF;
    uint8_t data[4] = {0, 0, 0, 0};
};
#pragma pack(pop)
static_assert(sizeof(SChannelFt1Record) == 10 && sizeof(SChannelCdeRecord) == 6);

// The latitude and longitude codes (coordinate of an ECU GPS or ECU 30 position), whose channels
// hold doubles.
inline bool IsTlmCoordinateCode(uint32_t fpCode)
{
    return fpCode == 756231 || fpCode == 756359 || fpCode == 854535 || fpCode == 854663;
}

// Logs that a converter was asked for what it does not do, naming the asking place.
void LogNotHere(const klog::Site& site);

class CCanaleTLM : public IConverter, public SStatMisura
{
public:
    CCanaleTLM();
    ~CCanaleTLM() override;
    CCanaleTLM(const CCanaleTLM&) = delete;
    CCanaleTLM& operator=(const CCanaleTLM&) = delete;

    // IConverter: the stand-in decoder, 0 for every value and no text.
    bool DecodeFloat(const void* record, float& out) const override;
    bool DecodeDouble(const void* record, double& out) const override;
    bool FormatTextW(const void* record, std::wstring& out) override;
    bool FormatText(const void* record, std::string& out) override;
    bool HasDecoder() const override { return true; }
    float GetFloat(const void*) const override { return 0.0f; }
    float GetFloatAlt(const void*) const override { return 0.0f; }
    double GetDouble(const void*) const override { return 0.0; }
    void SetDecimals(int32_t) override {}

    // One value at `value` with its time in microseconds: 0 stored, 1 not stored (merged, or a
    // coordinate of a format it cannot read), 2 rejected (not later than the last), 3 no storage.
    virtual int ConvertiAndAddValore(uint64_t time, const uint8_t* value);
    // `count` values `sample_size` bytes apart, `period_us` apart in time: 0, 2 (some rejected)
    // or 3 (storage failed; nothing more stored).
    virtual int ConvertiAndAddValori(uint64_t time, uint32_t count, const uint8_t* first);
    // True when ConvertiAndAddValore is DecodeRun then StoreDecoded: a measured channel with
    // storage whose values are not coordinates. Such a channel's values can be decoded in runs.
    bool DecodesInRuns() const { return !IsPacket() && channel_ != nullptr && !IsTlmCoordinateCode(ChannelFpCode()); }
    // GetFloatAlt of `count` values `stride` bytes apart, in one decoder call.
    void DecodeRun(const uint8_t* first, uint32_t stride, uint32_t count, float* out) const
    {
        if (blockContext_ != nullptr)
            blockContext_->DecodeFloatBlock(first, stride, count, out);
        else
            decoder_->GetFloatBlock(first, stride, count, out);
    }
    // DecodeRun of one value.
    float DecodeOne(const uint8_t* value) const
    {
        if (blockContext_ != nullptr)
            return blockContext_->DecodeFloatOne(value);
        float out;
        decoder_->GetFloatBlock(value, 0, 1, &out);
        return out;
    }
    // Stores one decoded value; the codes of ConvertiAndAddValore.
    int StoreDecoded(uint64_t time, float value) { return StoreFloat(time, value); }
    // Stores `count` (at least 1) decoded values at time, time + step, ..., as
    // ConvertiAndAddValori would, when it would store every one in one go; false, with nothing
    // stored, otherwise.
    bool StoreDecodedBlock(uint64_t time, uint64_t step, uint32_t count, const float* values)
    {
        return floatChannel_ != nullptr ? floatChannel_->StoreFollowing(time, step, count, values)
                                        : doubleChannel_->StoreFollowing(time, step, count, values);
    }
    // Per-sample debug texts, written only with "stats-when-samples=1".
    virtual void LogValore(const uint8_t* value, std::string& text);
    virtual void LogValori(uint32_t count, const uint8_t* first, std::string& text);
    bool IsPacket() const { return packet_; }
    // Bytes a value must hold for this object's own handling (0: the decoder decides).
    virtual uint32_t GetRecordSize() const { return 0; }

    // ---- Set-up by the channel maps ----
    const SChannelDescriptor& GetDescriptor() const { return descriptor_; }
    void SetDescriptor(const SChannelDescriptor& descriptor) { descriptor_ = descriptor; }
    uint32_t GetSampleSize() const { return descriptor_.sample_size; }
    SChannelFt1Record& Ft1() { return ft1_; }
    SChannelCdeRecord& Cde() { return cde_; }

    ILmChannel* GetParsedChannel() const { return channel_; }
    // Takes a float or a double channel, owned until it is released.
    void SetParsedChannel(std::unique_ptr<CParsedChannel<float>> channel);
    void SetParsedChannel(std::unique_ptr<CParsedChannel<double>> channel);
    // Hands the channel over (null once handed over); the object keeps using it.
    std::unique_ptr<ILmChannel> ReleaseParsedChannel() { return std::move(ownedChannel_); }

    IConverter* GetDecoder() const { return decoder_; }
    bool HasOwnDecoder() const { return decoder_ != this; }
    // Takes ownership of `decoder` (null: the object decodes for itself again).
    void SetDecoder(IConverter* decoder);

    // The statistics record the readers count into: the object's own base, or a separate one.
    SStatMisura* GetStats() const { return stats_; }
    bool UsesOwnStats() const { return stats_ == this; }
    // Gives the object a separate, zeroed record (false when it cannot be allocated).
    bool UseSeparateStats();

protected:
    SChannelDescriptor descriptor_;
    SChannelFt1Record ft1_;
    SChannelCdeRecord cde_;
    ILmChannel* channel_ = nullptr;
    // The same channel by its type, for the per-sample path.
    CParsedChannel<float>* floatChannel_ = nullptr;
    CParsedChannel<double>* doubleChannel_ = nullptr;
    std::unique_ptr<ILmChannel> ownedChannel_; // channel_ until it is handed over
    IConverter* decoder_;                      // this, or the owned decoder
    // The decoder's block context when it has one, taken once: the runs skip two calls per record.
    const SConverterContext* blockContext_ = nullptr;
    SStatMisura* stats_; // this, or the owned record
    std::unique_ptr<IConverter> ownedDecoder_;
    std::unique_ptr<SStatMisura> ownedStats_;
    // Set by the packet kinds: asked for every record, so not a virtual call.
    bool packet_ = false;

private:
    int StoreFloat(uint64_t time, float value)
    {
        // The typed pointers reach the store without a virtual call.
        if (floatChannel_ != nullptr)
            return floatChannel_->StoreValore(time, value);
        return doubleChannel_->StoreValore(time, static_cast<double>(value));
    }
    // The parsed channel's fp code; channel_ must be set.
    uint32_t ChannelFpCode() const
    {
        return floatChannel_ != nullptr ? floatChannel_->CParsedChannel<float>::GetFpCode()
                                        : doubleChannel_->CParsedChannel<double>::GetFpCode();
    }
};

// Packet channels: no parsed channel, no samples.
class CCanaleTLM_Packet : public CCanaleTLM
{
public:
    CCanaleTLM_Packet() { packet_ = true; }
    int ConvertiAndAddValori(uint64_t time, uint32_t count, const uint8_t* first) override;
    void LogValori(uint32_t count, const uint8_t* first, std::string& text) override;
};

// Navigation records (56-byte raw GPS samples) for one trace, not owned.
class CCanaleTLM_GPS : public CCanaleTLM_Packet
{
public:
    // Bytes a value must hold.
    static constexpr uint32_t kRecordSize = 56;
    uint32_t GetRecordSize() const override { return kRecordSize; }
    explicit CCanaleTLM_GPS(ILmGpsTrace* trace) : trace_(trace) {}
    int ConvertiAndAddValore(uint64_t time, const uint8_t* value) override;
    void LogValore(const uint8_t* value, std::string& text) override;
    ILmGpsTrace* GetTrace() const { return trace_; }

private:
    ILmGpsTrace* trace_;
};

// Lap records of version 2 (32 bytes) and 3 (20 bytes), handed to the parse's lap handling.
class CCanaleTLM_Lap_v2 : public CCanaleTLM_Packet
{
public:
    static constexpr uint32_t kRecordSize = 32;
    uint32_t GetRecordSize() const override { return kRecordSize; }
    explicit CCanaleTLM_Lap_v2(ILapSink* laps) : laps_(laps) {}
    int ConvertiAndAddValore(uint64_t time, const uint8_t* value) override;
    void LogValore(const uint8_t* value, std::string& text) override;

private:
    ILapSink* laps_;
};

class CCanaleTLM_Lap_v3 : public CCanaleTLM_Packet
{
public:
    static constexpr uint32_t kRecordSize = 20;
    uint32_t GetRecordSize() const override { return kRecordSize; }
    explicit CCanaleTLM_Lap_v3(ILapSink* laps) : laps_(laps) {}
    int ConvertiAndAddValore(uint64_t time, const uint8_t* value) override;
    void LogValore(const uint8_t* value, std::string& text) override;

private:
    ILapSink* laps_;
};

class CCanaleTLM_TotalOdometer : public CCanaleTLM_Packet
{
public:
    int ConvertiAndAddValore(uint64_t time, const uint8_t* value) override;
    void LogValore(const uint8_t* value, std::string& text) override;
};

class CCanaleTLM_ResettableOdometer : public CCanaleTLM_Packet
{
public:
    int ConvertiAndAddValore(uint64_t time, const uint8_t* value) override;
    void LogValore(const uint8_t* value, std::string& text) override;
};

class CCanaleTLM_BestTime : public CCanaleTLM_Packet
{
public:
    int ConvertiAndAddValore(uint64_t time, const uint8_t* value) override;
    void LogValore(const uint8_t* value, std::string& text) override;
    void LogValori(uint32_t count, const uint8_t* first, std::string& text) override;
};

class CCanaleTLM_RollingTime : public CCanaleTLM_Packet
{
public:
    int ConvertiAndAddValore(uint64_t time, const uint8_t* value) override;
    void LogValore(const uint8_t* value, std::string& text) override;
};

class CCanaleTLM_IgnoredPacket : public CCanaleTLM_Packet
{
public:
    int ConvertiAndAddValore(uint64_t time, const uint8_t* value) override;
    void LogValore(const uint8_t* value, std::string& text) override;
};
