/*
 * Turns the raw little-endian bytes of one sample into a float or double. The sample format picks
 * the number type once, when the converter is built, and later reads go through that one reader at
 * the record plus a fixed offset. Without a reader the decoding calls return false and leave the
 * output alone, while the getters return 0.
 */
#include "kel-lib-streams-db/src/formats/tlm/parser/converter_plm.h"

#include <new>

#include "logging/log.h"

// A failed allocation also gives null, so callers see it just like a format without a reader.
std::unique_ptr<IGetVal> CreateGetVal(int32_t fmt)
{
    switch (fmt)
    {
    case 0: return std::unique_ptr<IGetVal>(new (std::nothrow) CGetValS32());
    case 1:
    case 11:
    case 15:
    case 16: return std::unique_ptr<IGetVal>(new (std::nothrow) CGetValS16());
    case 2: return std::unique_ptr<IGetVal>(new (std::nothrow) CGetValS8());
    case 3:
    case 12: return std::unique_ptr<IGetVal>(new (std::nothrow) CGetValU32());
    case 4:
    case 20: // half-precision floats are read as their 16 raw bits here
        return std::unique_ptr<IGetVal>(new (std::nothrow) CGetValU16());
    case 5:
    case 13: return std::unique_ptr<IGetVal>(new (std::nothrow) CGetValU8());
    case 6: return std::unique_ptr<IGetVal>(new (std::nothrow) CGetValFloat());
    case 40: return std::unique_ptr<IGetVal>(new (std::nothrow) CGetValDouble());
    default: return nullptr;
    }
}

CConverterPLM::CConverterPLM(const SChannelDescriptor* descriptor, bool valueAtStart)
{
    // A null description leaves offset 0 and no reader, so the object can still be called and
    // answers as for an unsupported format.
    if (descriptor == nullptr)
    {
        LogMessage(klog::kGlobal, klog::kError, "CConverterPLM::CConverterPLM", L"Bad param");
        return;
    }
    valueOffset_ = valueAtStart ? 0u : static_cast<uint32_t>(descriptor->value_offset);
    reader_ = CreateGetVal(descriptor->fmt);
    // A sample smaller than the number read would make every read run into the next record.
    if (reader_ != nullptr && descriptor->sample_size < reader_->GetSize())
    {
        reader_.reset();
    }
}

CConverterPLM::~CConverterPLM() = default;

bool CConverterPLM::DecodeFloat(const void* record, float& out) const
{
    if (reader_ == nullptr)
        return false;
    return reader_->DecodeFloat(At(record), out);
}

bool CConverterPLM::DecodeDouble(const void* record, double& out) const
{
    if (reader_ == nullptr)
        return false;
    return reader_->DecodeDouble(At(record), out);
}

// Reports success without touching the text, so whatever the caller already had in it stays.
bool CConverterPLM::FormatTextW(const void*, std::wstring&) { return true; }

bool CConverterPLM::FormatText(const void*, std::string&) { return true; }

float CConverterPLM::GetFloat(const void* record) const
{
    return reader_ != nullptr ? reader_->GetFloat(At(record)) : 0.0f;
}

double CConverterPLM::GetDouble(const void* record) const
{
    return reader_ != nullptr ? reader_->GetDouble(At(record)) : 0.0;
}

bool IsBitFieldDescriptor(const SChannelDescriptor* descriptor)
{
    return descriptor != nullptr && descriptor->fmt == 13;
}
