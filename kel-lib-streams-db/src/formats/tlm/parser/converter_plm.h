#pragma once
// A converter that reads a channel's raw value as a plain number of the channel's sample format:
// no scaling, no unit, no text. The TLM reader gives it to bit-field channels, whose bytes are
// stored as their numeric value.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "kel-lib-funzioni/src/channel-converter.h"
#include "kel-lib-funzioni/src/channel-descriptor.h"
#include "kel-lib-util-func/src/text/byte-order.h"

// Raw sample readers: one per stored number type, little-endian, any alignment.
class IGetVal
{
public:
    virtual ~IGetVal() = default;
    virtual bool DecodeDouble(const uint8_t* value, double& out) const = 0;
    virtual bool DecodeFloat(const uint8_t* value, float& out) const = 0;
    virtual float GetFloat(const uint8_t* value) const = 0;
    virtual double GetDouble(const uint8_t* value) const = 0;
    // Bytes read at the value's address.
    virtual uint32_t GetSize() const = 0;
};

template <class Stored>
class CGetValOf final : public IGetVal
{
public:
    static Stored Read(const uint8_t* value) { return ReadLE<Stored>(value); }
    bool DecodeDouble(const uint8_t* value, double& out) const override
    {
        out = static_cast<double>(Read(value));
        return true;
    }
    bool DecodeFloat(const uint8_t* value, float& out) const override
    {
        out = static_cast<float>(Read(value));
        return true;
    }
    float GetFloat(const uint8_t* value) const override { return static_cast<float>(Read(value)); }
    double GetDouble(const uint8_t* value) const override { return static_cast<double>(Read(value)); }
    uint32_t GetSize() const override { return sizeof(Stored); }
};

using CGetValS32 = CGetValOf<int32_t>;
using CGetValS16 = CGetValOf<int16_t>;
using CGetValS8 = CGetValOf<int8_t>;
using CGetValU32 = CGetValOf<uint32_t>;
using CGetValU16 = CGetValOf<uint16_t>;
using CGetValU8 = CGetValOf<uint8_t>;
using CGetValFloat = CGetValOf<float>;
using CGetValDouble = CGetValOf<double>;

// The reader of a sample format (null for formats without one); the caller deletes it.
std::unique_ptr<IGetVal> CreateGetVal(int32_t fmt);

class CConverterPLM final : public IConverter
{
public:
    // The value is read at the record plus 0 when `valueAtStart`, else plus the description's
    // value offset. A description whose sample is smaller than the reader's number gets no
    // reader: nothing past a sample is read.
    CConverterPLM(const SChannelDescriptor* descriptor, bool valueAtStart);
    ~CConverterPLM() override;
    CConverterPLM(const CConverterPLM&) = delete;
    CConverterPLM& operator=(const CConverterPLM&) = delete;

    bool DecodeFloat(const void* record, float& out) const override;
    bool DecodeDouble(const void* record, double& out) const override;
    bool FormatTextW(const void* record, std::wstring& out) override;
    bool FormatText(const void* record, std::string& out) override;
    bool HasDecoder() const override { return reader_ != nullptr; }
    // 0 without a reader.
    float GetFloat(const void* record) const override;
    float GetFloatAlt(const void* record) const override { return GetFloat(record); }
    double GetDouble(const void* record) const override;
    void SetDecimals(int32_t) override {}

    uint32_t GetValueOffset() const { return valueOffset_; }

private:
    const uint8_t* At(const void* record) const { return static_cast<const uint8_t*>(record) + valueOffset_; }

    uint32_t valueOffset_ = 0;
    std::unique_ptr<IGetVal> reader_;
};

// True for the bit-field sample format (13), the one the TLM reader decodes with CConverterPLM.
bool IsBitFieldDescriptor(const SChannelDescriptor* descriptor);
