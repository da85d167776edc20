/*
 * Binds one channel to its decoding routines once and then forwards each read to them. The
 * constructor fills the context and lets SelectDecoders choose the routines from the descriptor;
 * the decode, get and format methods only pass a record address to that context. Construction
 * therefore fixes the data type, while SetDecimals can still change the context later.
 */
#include "kel-lib-funzioni/src/channel-converter.h"

#include <cstring>

namespace
{

inline const uint8_t* Bytes(const void* record) { return static_cast<const uint8_t*>(record); }

} // namespace

void InitConverterContext(SConverterContext& context)
{
    context = SConverterContext{};
    context.paddingMode = 3;
}

CConverter::CConverter(const SChannelDescriptor* descriptor, FID code, const SUnitRecord* unit, bool valueAtStart,
                       int32_t decimals, int32_t paddingMode, int32_t width)
{
    InitConverterContext(context_);
    context_.width = width;
    context_.decimals = decimals;
    context_.paddingMode = paddingMode;
    // The context gets the empty record in place of a null unit, but SelectDecoders below receives
    // the caller's pointer, which may still be null.
    context_.unit = unit != nullptr ? unit : GetEmptyUnitRecord();
    // Leaving here keeps dataType_ at 0 and selects no routines.
    if (descriptor == nullptr)
        return;
    dataType_ = descriptor->fmt;
    SelectDecoders(context_, *descriptor, code, unit, valueAtStart);
}

bool CConverter::DecodeFloat(const void* record, float& out) const
{
    return context_.DecodeFloatValue(Bytes(record), out);
}

bool CConverter::DecodeDouble(const void* record, double& out) const
{
    return context_.DecodeDoubleValue(Bytes(record), out);
}

bool CConverter::FormatTextW(const void* record, std::wstring& out)
{
    out.clear();
    char buffer[kValueTextSize] = {};
    const bool ok = context_.FormatValueText(Bytes(record), buffer);
    // The text is copied even when the formatter reports failure. Going through unsigned char
    // keeps a byte such as 0xB0 as character 0xB0 instead of sign-extending it.
    for (size_t i = 0; i < sizeof(buffer) && buffer[i] != '\0'; ++i)
        out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(buffer[i])));
    return ok;
}

bool CConverter::FormatText(const void* record, std::string& out)
{
    char buffer[kValueTextSize] = {};
    const bool ok = context_.FormatValueText(Bytes(record), buffer);
    out.assign(buffer, strnlen(buffer, sizeof(buffer)));
    return ok;
}

bool CConverter::HasDecoder() const
{
    // A 64-bit float channel counts as decodable with any decoder; other types need the float one.
    return dataType_ == kSMPL_FMT_F64 ? context_.HasAnyDecoder() : context_.HasFloatDecoder();
}

float CConverter::GetFloat(const void* record) const { return context_.DecodeFloatRaw(Bytes(record)); }

float CConverter::GetFloatAlt(const void* record) const { return context_.DecodeFloatRaw(Bytes(record)); }

double CConverter::GetDouble(const void* record) const { return context_.DecodeDoubleRaw(Bytes(record)); }

void CConverter::SetDecimals(int32_t decimals) { context_.decimals = decimals < 0 ? 0 : decimals; }

void CConverter::GetFloatBlock(const void* first, uint32_t stride, uint32_t count, float* out) const
{
    context_.DecodeFloatBlock(Bytes(first), stride, count, out);
}
