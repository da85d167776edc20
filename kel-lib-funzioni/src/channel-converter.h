#pragma once
// The per-channel conversion interface through which a session parser turns the raw bytes of one
// sample into a value and a display text, and its implementation over the sample decoders.
#include <cstdint>
#include <string>

#include "kel-lib-funzioni/src/channel-descriptor.h"
#include "kel-lib-funzioni/src/sample-decoders.h"
#include "kel-lib-funzioni/src/unit-table.h"

// Every operation takes the address of one sample record and reads its value there (plus the
// converter's value offset); nothing is copied or kept.
class IConverter
{
public:
    virtual ~IConverter() = default;
    // out is 0 first; true when a decoder gave the value with no status flag.
    virtual bool DecodeFloat(const void* record, float& out) const = 0;
    virtual bool DecodeDouble(const void* record, double& out) const = 0;
    // out is replaced by the value's display text; true when the formatter reported no status.
    virtual bool FormatTextW(const void* record, std::wstring& out) = 0;
    virtual bool FormatText(const void* record, std::string& out) = 0;
    // False: the channel has no value decoder and converts to nothing.
    virtual bool HasDecoder() const = 0;
    // The value without its status.
    virtual float GetFloat(const void* record) const = 0;
    virtual float GetFloatAlt(const void* record) const = 0;
    virtual double GetDouble(const void* record) const = 0;
    virtual void SetDecimals(int32_t decimals) = 0;

    // GetFloatAlt of `count` records `stride` bytes apart, in one call. Implementations with a
    // block decoder replace this loop.
    virtual void GetFloatBlock(const void* first, uint32_t stride, uint32_t count, float* out) const
    {
        const auto* p = static_cast<const uint8_t*>(first);
        for (uint32_t i = 0; i < count; ++i)
            out[i] = GetFloatAlt(p + static_cast<size_t>(i) * stride);
    }
    // The context whose DecodeFloatBlock is this converter's GetFloatBlock, for callers that
    // decode many blocks through one converter; null when there is none.
    virtual const SConverterContext* GetBlockContext() const { return nullptr; }
};

// The default state of a free-standing context: no routines, no unit, padding mode 3.
void InitConverterContext(SConverterContext& context);

// Converter of one channel, built from its descriptor, measure code and unit record; every
// data-type and packet-layout decision is taken here, once.
class CConverter : public IConverter
{
public:
    // A null descriptor leaves the converter without routines; a null unit stands for the empty
    // unit record (scale 1, offset 0).
    CConverter(const SChannelDescriptor* descriptor, FID code, const SUnitRecord* unit, bool valueAtStart,
               int32_t decimals, int32_t paddingMode, int32_t width);

    bool DecodeFloat(const void* record, float& out) const override;
    bool DecodeDouble(const void* record, double& out) const override;
    bool FormatTextW(const void* record, std::wstring& out) override;
    bool FormatText(const void* record, std::string& out) override;
    bool HasDecoder() const override;
    float GetFloat(const void* record) const override;
    float GetFloatAlt(const void* record) const override;
    double GetDouble(const void* record) const override;
    void SetDecimals(int32_t decimals) override;
    void GetFloatBlock(const void* first, uint32_t stride, uint32_t count, float* out) const override;
    const SConverterContext* GetBlockContext() const override { return &context_; }

    // The decoding context, which the back converters share; it lives as long as the converter.
    SConverterContext& GetContext() { return context_; }
    const SConverterContext& GetContext() const { return context_; }
    int32_t GetDataType() const { return dataType_; }

private:
    SConverterContext context_;
    int32_t dataType_ = 0;
};
