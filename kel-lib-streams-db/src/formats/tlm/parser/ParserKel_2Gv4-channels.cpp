// The channel maps of the TLM parser: "CHS" descriptions become converter objects with their
// parsed channels, "CDE" and "FT1" payloads are copied into them, "ACD" and "GRP" payloads become
// the channel sets of the 'A' and 'G' records, and every channel gets its unit, decimals and
// decoder.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "kel-lib-funzioni/src/funzioni.h"
#include "kel-lib-funzioni/src/measure-code-data.h"
#include "kel-lib-streams-db/src/formats/ConverterOptions.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/ParserKel_2Gv4.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/converter_plm.h"
#include "kel-lib-util-func/src/text/byte-order.h"
#include "kel-lib-util-func/src/text/format-string.h"
#include "kel-lib-utils/src/units/UserUnitsOfMeasureManager/user-units-and-ndec-per-fid.h"
#include "logging/log.h"

namespace
{
// The helpers below log under this tag too, so their messages appear under the name of the method
// that drives them.
constexpr const char* kGenera = "CParserKel_2Gv4::GeneraMappeSCanale";

// A name field of a description: up to its first NUL, else all 32 characters.
std::string DescriptorName(const SChannelDescriptor& d)
{
    const void* nul = std::memchr(d.name, 0, sizeof d.name);
    const size_t n = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - d.name) : sizeof d.name;
    return std::string(d.name, n);
}

// A null funzioni is accepted and gives the same untouched text for every code, so callers can
// compare two results without a check of their own.
std::wstring DefaultUnitText(IFunzioni* funzioni, uint32_t fpCode)
{
    std::wstring unit;
    if (funzioni != nullptr)
        funzioni->GetDefaultUnitText(unit, fpCode);
    return unit;
}

// Number 0 gives "GPS" and number 3 gives "GPS3"; the bound of 8 matches the nine entries and must
// move with the table.
const char* GpsTraceName(uint16_t idInDevice)
{
    static const char* const kNames[] = {"GPS", "GPS1", "GPS2", "GPS3", "GPS4", "GPS5", "GPS6", "GPS7", "GPS8"};
    return idInDevice <= 8 ? kNames[idInDevice] : "";
}
} // namespace

// Picks the handler by the dettagli part of the code and, for laps and GPS, by its spec. With no
// match it falls back to the object taken over, if its records fit the new sample size, and then
// to one that ignores the packets. A takenOver that is not returned is destroyed here. The result
// is null only when even the ignoring object cannot be allocated.
std::unique_ptr<CCanaleTLM> CParserKel_2Gv4::MakePacketObject(const SChannelDescriptor& d,
                                                              std::unique_ptr<CCanaleTLM> takenOver)
{
    const uint32_t dettagli = FidDettagli(d.fp_code);
    const uint32_t spec = FidSpec(d.fp_code);
    std::unique_ptr<CCanaleTLM> made;
    bool fallback = false;
    // A packet handler reads a whole record of its kind: a smaller sample would make it read into
    // the next record, so such a channel's packets are ignored.
    auto tooSmall = [&](uint32_t needed) {
        if (d.sample_size >= needed)
            return false;
        LogMessage(klog::kGlobal, klog::kWarning, kGenera,
                   L"Packet channel %u: sample size %u below the %u bytes of its records, ignored",
                   static_cast<unsigned>(d.id), static_cast<unsigned>(d.sample_size), static_cast<unsigned>(needed));
        // Since made is set and fallback stays false, a handler taken over is not reused for a
        // sample that is too small.
        made.reset(new (std::nothrow) CCanaleTLM_IgnoredPacket());
        return true;
    };
    switch (dettagli)
    {
    case FID_DETTAGLI_LAPTIME:
        if (spec == FID_SPEC_LAPTIME_KEL2Gv3)
        {
            if (!tooSmall(CCanaleTLM_Lap_v3::kRecordSize))
                made.reset(new (std::nothrow) CCanaleTLM_Lap_v3(this));
        }
        else if (spec == FID_SPEC_LAPTIME_KEL2Gv2)
        {
            if (!tooSmall(CCanaleTLM_Lap_v2::kRecordSize))
                made.reset(new (std::nothrow) CCanaleTLM_Lap_v2(this));
        }
        else
            fallback = true;
        break;
    case FID_DETTAGLI_GPS:
    {
        // The trace stays null for any other spec, which sends the channel to the fallback below.
        ILmGpsTrace* trace = nullptr;
        if (spec == FID_SPEC_GPS_KELNAVSOL)
            trace = ReadGpsTag(GpsTraceName(d.id_in_device), 1, file_);
        if (trace == nullptr)
            fallback = true;
        else if (!tooSmall(CCanaleTLM_GPS::kRecordSize))
        {
            made.reset(new (std::nothrow) CCanaleTLM_GPS(trace));
            // The period is in microseconds, so 100000 gives a rate of 10 per second; a period of
            // 0 states no rate and would divide by zero.
            if (made != nullptr && d.period_us != 0)
                SetGpsTraceRate(trace, 1000000.0f / static_cast<float>(d.period_us));
        }
        break;
    }
    case FID_DETTAGLI_TOTAL_ODOMETER: made.reset(new (std::nothrow) CCanaleTLM_TotalOdometer()); break;
    case FID_DETTAGLI_RESETTABLE_ODOMETER: made.reset(new (std::nothrow) CCanaleTLM_ResettableOdometer()); break;
    case FID_DETTAGLI_BEST_TIME: made.reset(new (std::nothrow) CCanaleTLM_BestTime()); break;
    case FID_DETTAGLI_ROLL_TIME: made.reset(new (std::nothrow) CCanaleTLM_RollingTime()); break;
    default: fallback = true; break;
    }
    // A packet handler taken over from a larger description would read past the new samples:
    // such packets are ignored instead.
    if (fallback && takenOver != nullptr && takenOver->GetRecordSize() <= d.sample_size)
        return takenOver;
    // Reached with made still null when no handler matched or when its allocation failed; either
    // way the channel keeps an entry that consumes its packets.
    if (made == nullptr)
        made.reset(new (std::nothrow) CCanaleTLM_IgnoredPacket());
    return made;
}

// Keys the descriptions by channel id, so a later one replaces an earlier one of the same id. The
// ordered map also makes the caller handle channels by ascending id, whatever their order in the
// tags. A payload longer than the structure is accepted and its extra bytes are not read.
std::map<uint16_t, SChannelDescriptor> CParserKel_2Gv4::IndexChannelDescriptions(const std::list<SAtomTagInfo>& chs)
{
    std::map<uint16_t, SChannelDescriptor> indexed;
    for (const SAtomTagInfo& tag : chs)
    {
        if (tag.payload == nullptr || tag.payloadLength < sizeof(SChannelDescriptor))
        {
            LogMessage(klog::kGlobal, klog::kWarning, kGenera, L"Bad channel description len %u",
                       static_cast<unsigned>(tag.payloadLength));
            continue;
        }
        SChannelDescriptor d = ReadChannelDescriptor(tag.payload);
        indexed[d.id] = d;
    }
    return indexed;
}

// Compares all bytes of the description, so even a change behind the NUL of the name counts as a
// new description and rebuilds the channel.
bool CParserKel_2Gv4::IsDescribedAlready(uint16_t id, const SChannelDescriptor& d) const
{
    const auto existing = channelMap_.find(id);
    return existing != channelMap_.end() && std::memcmp(&existing->second->GetDescriptor(), &d, sizeof d) == 0;
}

// Moves the converter of this id out of the map and hands it over, or returns null when there is
// none or its unit text differs from the new one. From here on the id has no entry until the
// caller stores one. Channel sets hold plain pointers to converters, so they need
// RefreshSetMembers after an object has been dropped.
std::unique_ptr<CCanaleTLM> CParserKel_2Gv4::TakeOutConverter(uint16_t id, const SChannelDescriptor& d,
                                                              IFunzioni* funzioni)
{
    std::unique_ptr<CCanaleTLM> old;
    const auto existing = channelMap_.find(id);
    if (existing == channelMap_.end())
        return old;
    old = std::move(existing->second);
    channelMap_.erase(existing);
    // Only an object of the same unit keeps serving the channel.
    if (DefaultUnitText(funzioni, old->GetDescriptor().fp_code) != DefaultUnitText(funzioni, d.fp_code))
        old.reset();
    return old;
}

// An empty list selects every channel. The comparison is exact and uses the recorded name, before
// any "dup" renaming, so one listed name selects all channels that share it.
bool CParserKel_2Gv4::IsChannelWanted(const std::string& recordName) const
{
    return channelNames_.empty() ||
           std::find(channelNames_.begin(), channelNames_.end(), recordName) != channelNames_.end();
}

// Gives the object for a measured channel, reusing the one taken over where possible. The counter
// goes up before the null check so that the failure text can say, for example, 1 of 12; reused
// objects are counted as well.
std::unique_ptr<CCanaleTLM> CParserKel_2Gv4::MakeMeasuredObject(std::unique_ptr<CCanaleTLM> takenOver)
{
    // A packet object taken over would treat the samples as packets: a measured channel needs a
    // measured object.
    if (takenOver != nullptr && takenOver->IsPacket())
        takenOver.reset();
    std::unique_ptr<CCanaleTLM> object =
        takenOver != nullptr ? std::move(takenOver) : std::unique_ptr<CCanaleTLM>(new (std::nothrow) CCanaleTLM());
    ++convertersMade_;
    if (object == nullptr)
    {
        ++converterFailures_;
        LogMessage(klog::kGlobal, klog::kError, kGenera, L"Can't alloc memory");
        // The text holds one reason, so each later failure overwrites the one before it.
        FormatWString(reasonText_, L"Can't alloc memory for %d/%d converter(s)", static_cast<int>(converterFailures_),
                      static_cast<int>(convertersMade_));
    }
    return object;
}

// Expects nameCounts to hold the count of every recorded name already. Two channels "RPM" count 2,
// so they become "RPM dup 1" and "RPM dup 2" and neither keeps the plain name. A channel recorded
// as "RPM dup 1" is also in the counts, so the search steps past it.
std::string CParserKel_2Gv4::UniqueChannelName(const std::string& recordName,
                                               std::map<std::string, uint32_t>& nameCounts)
{
    auto counted = nameCounts.find(recordName);
    if (counted == nameCounts.end() || counted->second <= 1)
        return recordName;
    std::string chosen;
    for (uint32_t n = 1;; ++n)
    {
        std::string candidate = recordName + " dup " + std::to_string(n);
        if (nameCounts.find(candidate) == nameCounts.end())
        {
            // The chosen name is entered at once; otherwise the next channel of the same recorded
            // name would get the same number.
            nameCounts[candidate] = 1;
            chosen = candidate;
            break;
        }
    }
    LogMessage(klog::kGlobal, klog::kWarning, kGenera, L"Duplicate found! Channel \"%S\" hase been renamed into \"%S\"",
               recordName.c_str(), chosen.c_str());
    return chosen;
}

// Gives the object its value channel, or leaves the one it already has when it was taken over. In
// that case the name is not applied here: DescribeParsedChannel sets it.
bool CParserKel_2Gv4::AttachParsedChannel(CCanaleTLM& object, const SChannelDescriptor& d, const std::string& name)
{
    if (object.GetParsedChannel() != nullptr)
        return true;
    bool made = false;
    // A float carries about seven significant decimal digits, too few for fine steps in a
    // coordinate, so these codes are stored as double.
    if (IsTlmCoordinateCode(d.fp_code))
    {
        std::unique_ptr<CParsedChannel<double>> channel(new (std::nothrow)
                                                            CParsedChannel<double>(name, d.id, workFolder_));
        made = channel != nullptr;
        if (made)
            object.SetParsedChannel(std::move(channel));
    }
    else
    {
        std::unique_ptr<CParsedChannel<float>> channel(new (std::nothrow)
                                                           CParsedChannel<float>(name, d.id, workFolder_));
        made = channel != nullptr;
        if (made)
            object.SetParsedChannel(std::move(channel));
    }
    if (!made)
    {
        ++channelFailures_;
        LogMessage(klog::kGlobal, klog::kError, kGenera, L"Can't alloc memory");
        FormatWString(reasonText_, L"Can't alloc memory for %d/%d channel(s)", static_cast<int>(channelFailures_),
                      static_cast<int>(channelsMade_));
    }
    return made;
}

// Asks for the storage file before the channel enters the map, so that a channel unable to keep
// values is refused now and not at its first sample. On failure the reason text gets the path and,
// if known, the cause.
bool CParserKel_2Gv4::HasChannelStorage(ILmChannel& channel)
{
    std::wstring storagePath;
    if (!channel.GetStorageFileName(&storagePath))
    {
        ++storageFailures_;
        LogMessage(klog::kGlobal, klog::kError, kGenera, L"Can't alloc memory in channel");
        FormatWString(reasonText_, L"Can't use memory mapped file for %d/%d channel(s) - i.e. %s",
                      static_cast<int>(storageFailures_), static_cast<int>(usableChannels_), storagePath.c_str());
        // The file alone does not say what went wrong with it.
        if (const std::wstring cause = channel.GetStorageCause(); !cause.empty())
            reasonText_ += L": " + cause;
        return false;
    }
    ++usableChannels_;
    return true;
}

// Copies the description into the channel. It runs for new and reused channels alike, so a reused
// one takes its new name, code and period here.
void CParserKel_2Gv4::DescribeParsedChannel(CCanaleTLM& object, ILmChannel& channel, const SChannelDescriptor& d,
                                            const std::string& name)
{
    channel.SetName(name);
    // A bit field counts as stepwise whatever its flags say, since a value between two bit
    // patterns has no meaning.
    channel.SetStepwise((d.flags & 0x200u) != 0 || d.fmt == kSMPL_FMT_BITFIELD_8);
    channel.SetOptionBit1((d.flags & 0x2u) != 0);
    if (d.fmt == kSMPL_FMT_BITFIELD_8)
    {
        channel.SetBitFieldFlag1(true);
        channel.SetBitFieldFlag2(true);
    }
    if ((d.flags & 0x400u) != 0)
        channel.SetFlagsBit10(true);
    channel.SetFpCode(d.fp_code);
    channel.SetSampleFormat(static_cast<uint32_t>(d.fmt));
    channel.SetFlags(d.flags);
    channel.SetDeviceCode(d.device_code);
    channel.SetDeviceSerial(d.device_serial);
    channel.SetIndex(d.id_in_device);
    channel.SetType(d.type);

    if (statMisure_ && object.UsesOwnStats())
        object.UseSeparateStats();
    const uint32_t phi = FidPhi(d.fp_code);
    if (phi == FID_PHI_SPEED)
        channel.SetSpeedChannel(true);
    // Both parts must match: an acceleration along another axis is not marked.
    if (phi == FID_PHI_ACCELERATION && FidObj(d.fp_code) == FID_OBJ_Y)
        channel.SetLateralAccChannel(true);
    channel.SetPeriod(d.period_us);
}

// Builds or updates the converters for a list of descriptions. One channel that fails makes the
// result false but does not stop the others. Once its old converter has been taken out, a channel
// that is then skipped or fails is left without an entry in the map.
bool CParserKel_2Gv4::GeneraMappeSCanale(const std::list<SAtomTagInfo>& chs)
{
    const std::map<uint16_t, SChannelDescriptor> indexed = IndexChannelDescriptions(chs);
    // Names are counted over all descriptions before the loop, because the first of two equal
    // names must already be known as a duplicate. Channels skipped below are counted too.
    std::map<std::string, uint32_t> nameCounts;
    for (const auto& [id, d] : indexed)
        ++nameCounts[DescriptorName(d)];

    IFunzioni* funzioni = GetFunzioni();
    bool result = true;
    for (const auto& [id, d] : indexed)
    {
        // This check and the next two come before TakeOutConverter, so a converter already in the
        // map under this id stays there.
        if (d.sample_size == 0)
            continue;
        // The active field counts only while raw is not 255: raw 255 with active 0 is kept, raw 1
        // with active 0 is skipped.
        if (d.raw != 255 && d.active == 0)
            continue;
        // An unchanged description keeps its converter together with the values already stored in
        // it.
        if (IsDescribedAlready(id, d))
            continue;
        std::unique_ptr<CCanaleTLM> takenOver = TakeOutConverter(id, d, funzioni);
        const std::string recordName = DescriptorName(d);
        if (!IsChannelWanted(recordName))
            continue;
        if (takenOver != nullptr)
        {
            // The object keeps its decoder while its values keep their layout; a decoder of
            // another format or sample size would misread them, or read past them.
            const SChannelDescriptor& old = takenOver->GetDescriptor();
            // This must happen before SetDescriptor overwrites the old format and size. Dropping
            // the decoder lets FinishChannelMaps make a new one.
            if (old.fmt != d.fmt || old.sample_size != d.sample_size)
                takenOver->SetDecoder(nullptr);
        }

        // Packets are handed to their handler whole, so this branch needs no unique name, value
        // channel or storage.
        if (FidPhi(d.fp_code) == FID_PHI_PACKAGE)
        {
            std::unique_ptr<CCanaleTLM> object = MakePacketObject(d, std::move(takenOver));
            if (object == nullptr)
                continue;
            object->SetDescriptor(d);
            channelMap_[id] = std::move(object);
            continue;
        }

        std::unique_ptr<CCanaleTLM> object = MakeMeasuredObject(std::move(takenOver));
        if (object == nullptr)
        {
            result = false;
            continue;
        }
        object->SetDescriptor(d);
        const std::string chosen = UniqueChannelName(recordName, nameCounts);
        if (!AttachParsedChannel(*object, d, chosen))
        {
            result = false;
            continue;
        }
        ++channelsMade_;
        ILmChannel* channel = object->GetParsedChannel();
        if (!HasChannelStorage(*channel))
        {
            result = false;
            // The local object is destroyed here together with its channel, so the map holds only
            // measured channels whose storage was found usable.
            continue;
        }
        DescribeParsedChannel(*object, *channel, d, chosen);
        channelMap_[id] = std::move(object);
    }
    return result;
}

// Needs the converters in place: an entry whose id has no converter is dropped without a message.
// For a repeated id the last entry wins.
void CParserKel_2Gv4::ApplyCdeEntries(const std::list<SAtomTagInfo>& cde)
{
    for (const SAtomTagInfo& tag : cde)
    {
        if (tag.payload == nullptr || tag.payloadLength < sizeof(SChannelCdeRecord))
        {
            LogMessage(klog::kGlobal, klog::kWarning, "CParserKel_2Gv4::ApplyCdeEntries", L"Bad CDE len %u",
                       static_cast<unsigned>(tag.payloadLength));
            continue;
        }
        if (CCanaleTLM* object = FindChannelConverter(ReadLE16(tag.payload)))
        {
            SChannelCdeRecord& record = object->Cde();
            record.id = ReadLE16(tag.payload);
            // The data follow the 2-byte id; the length check above covers the whole record, so
            // the copy stays inside the payload.
            std::memcpy(record.data, tag.payload + 2, sizeof record.data);
        }
    }
}

// Works like ApplyCdeEntries, but reads the fields one by one: id at byte 0, word at 2, value at
// 6. Reading by offset needs no alignment of the payload.
void CParserKel_2Gv4::ApplyFt1Entries(const std::list<SAtomTagInfo>& ft1)
{
    for (const SAtomTagInfo& tag : ft1)
    {
        if (tag.payload == nullptr || tag.payloadLength < sizeof(SChannelFt1Record))
        {
            LogMessage(klog::kGlobal, klog::kWarning, "CParserKel_2Gv4::ApplyFt1Entries", L"Bad FT1 len %u",
                       static_cast<unsigned>(tag.payloadLength));
            continue;
        }
        if (CCanaleTLM* object = FindChannelConverter(ReadLE16(tag.payload)))
        {
            SChannelFt1Record& record = object->Ft1();
            record.id = ReadLE16(tag.payload);
            record.word = ReadLE32(tag.payload + 2);
            record.value = ReadLEFloat(tag.payload + 6);
        }
    }
}

namespace
{
// Builds a set from ids at `ids` (count n) against the channel map.
std::unique_ptr<SChannelSet> BuildSet(const uint8_t* payload, const uint8_t* ids, uint16_t n,
                                      const TlmChannelMap& channels)
{
    std::unique_ptr<SChannelSet> set(new (std::nothrow) SChannelSet());
    if (set == nullptr)
        return nullptr;
    set->payload = payload;
    set->members.assign(n, nullptr);
    set->ids.resize(n);
    set->resolved.assign(n, false);
    for (uint16_t i = 0; i < n; ++i)
    {
        const uint16_t id = ReadLE16(ids + 2 * i);
        set->ids[i] = id;
        auto it = channels.find(id);
        if (it != channels.end() && it->second != nullptr)
        {
            set->members[i] = it->second.get();
            set->resolved[i] = true;
            // The readers expect the closing ')' at byte 8 + total: sample sizes 2, 4 and 2 give a
            // total of 8 and a record of 17 bytes.
            set->total += it->second->GetSampleSize();
        }
    }
    return set;
}
} // namespace

// Layout of the payload: set id at 0, time step code at 2, count at 4, then the 2-byte ids from 6.
// Must follow GeneraMappeSCanale, because BuildSet resolves the ids against the channel map.
void CParserKel_2Gv4::ApplyAcquisitionDescs(const std::list<SAtomTagInfo>& acd)
{
    for (const SAtomTagInfo& tag : acd)
    {
        // The count stands at 4, so a payload must hold at least 6 bytes before it is read.
        if (tag.payload == nullptr || tag.payloadLength < 6)
            continue;
        const uint16_t n = ReadLE16(tag.payload + 4);
        // The length must match exactly: 3 ids need 12 bytes. An empty set is refused as well.
        if (n == 0 || tag.payloadLength != 6u + 2u * n)
            continue;
        const uint16_t setId = ReadLE16(tag.payload);
        // The first description of a set id stays; later ones are ignored, even if they differ.
        if (acquisitionMap_.count(setId) != 0)
            continue;
        std::unique_ptr<SChannelSet> set = BuildSet(tag.payload, tag.payload + 6, n, channelMap_);
        if (set == nullptr)
            continue;
        // ReadRecordA turns this code into the time between neighbouring members: with 103 each
        // member is stamped 1000 microseconds after the one before it.
        set->timeStepCode = ReadLE16(tag.payload + 2);
        acquisitionMap_[setId] = std::move(set);
    }
}

// Like ApplyAcquisitionDescs, but without a time step, so the count stands at 2 and the ids start
// at 4; 3 ids need 10 bytes. All members of a group record share its one time.
void CParserKel_2Gv4::ApplyChannelGroups(const std::list<SAtomTagInfo>& grp)
{
    for (const SAtomTagInfo& tag : grp)
    {
        if (tag.payload == nullptr || tag.payloadLength < 4)
            continue;
        const uint16_t n = ReadLE16(tag.payload + 2);
        if (n == 0 || tag.payloadLength != 4u + 2u * n)
            continue;
        const uint16_t setId = ReadLE16(tag.payload);
        if (groupMap_.count(setId) != 0)
            continue;
        std::unique_ptr<SChannelSet> set = BuildSet(tag.payload, tag.payload + 4, n, channelMap_);
        if (set != nullptr)
            groupMap_[setId] = std::move(set);
    }
}

// Gives units, decimals and decoders to the converters that still lack a decoder, so it belongs
// after GeneraMappeSCanale.
void CParserKel_2Gv4::FinishChannelMaps()
{
    if (channelMap_.empty())
        return;
    IUserUnitOfMeasureManager* units = GetUserUnitsOfMeasureMgr();

    // The descriptions are copied side by side because CreateFunzioni takes them as one array with
    // a count.
    std::vector<SChannelDescriptor> descriptors;
    descriptors.reserve(channelMap_.size());
    for (const auto& [id, object] : channelMap_)
        descriptors.push_back(object->GetDescriptor());
    std::unique_ptr<CFunzioni> funzioni(CreateFunzioni(descriptors.data(), descriptors.size()));
    // When no object can be made for these descriptions, the general one takes its place.
    IFunzioni* measures = funzioni != nullptr ? static_cast<IFunzioni*>(funzioni.get()) : GetFunzioni();

    for (const auto& [id, object] : channelMap_)
    {
        const SChannelDescriptor& d = object->GetDescriptor();
        std::wstring unit = DefaultUnitText(measures, d.fp_code);
        // An object that kept its decoder is left as it is, including the unit its values are
        // already stored in.
        if (object->HasOwnDecoder())
            continue;
        if (d.fmt == kSMPL_FMT_BITFIELD_8)
        {
            std::unique_ptr<CConverterPLM> plm(new (std::nothrow) CConverterPLM(&d, true));
            // The pointer is released only when it is handed over; a converter without a decoder
            // is destroyed and the channel stays without one.
            if (plm != nullptr && plm->HasDecoder())
                object->SetDecoder(plm.release());
            continue;
        }
        if (ILmChannel* channel = object->GetParsedChannel())
        {
            if (units != nullptr)
            {
                std::wstring userUnit;
                units->GetUserUnit(userUnit, d.fp_code, std::wstring());
                // The user's unit replaces the default for the decoder made below as well, so the
                // values come out in the unit shown with the channel.
                unit = userUnit;
                channel->SetUnitWide(unit);
                channel->SetDisplayAttribute(units->GetUserDecimals(d.fp_code, unit));
            }
            else
                channel->SetUnitWide(unit);
        }
        std::unique_ptr<IConverter> decoder(measures->CreateConverter(&d, d.fp_code, unit, true, 5, 0, 15));
        if (decoder != nullptr && decoder->HasDecoder())
            object->SetDecoder(decoder.release());
    }
}

// ---- Flat indexes ---------------------------------------------------------------------------------

void CParserKel_2Gv4::RefreshSetMembers(TlmChannelSetMap& sets)
{
    for (auto& [setId, set] : sets)
    {
        uint64_t total = 0;
        for (size_t i = 0; i < set->members.size(); ++i)
        {
            CCanaleTLM* member = set->resolved[i] ? FindChannelConverter(set->ids[i]) : nullptr;
            set->members[i] = member;
            if (member != nullptr)
                total += member->GetSampleSize();
        }
        set->total = total;
    }
}

// Must run after any change to the three maps: the record readers look up ids in these flat
// tables, which hold plain pointers to objects the maps own.
void CParserKel_2Gv4::RefreshChannelIndexes()
{
    auto rebuild = [](auto& index, const auto& map) {
        // The map is ordered, so its last key gives the size: keys 3 and 10 make 11 entries, with
        // null wherever there is no object. An empty map gives an empty table.
        index.assign(map.empty() ? 0 : static_cast<size_t>(map.rbegin()->first) + 1, nullptr);
        for (const auto& [key, value] : map)
            index[key] = value.get();
    };
    rebuild(channelIndex_, channelMap_);
    rebuild(acquisitionIndex_, acquisitionMap_);
    rebuild(groupIndex_, groupMap_);
    // The longest record the channels and sets allow: the walk keeps at least that much read
    // ahead of every record.
    uint64_t longest = kRecordMargin;
    // An 'M' record has 11 bytes around its samples and a 16-bit count, so a 4-byte sample allows
    // 11 + 65535 * 4 = 262151 bytes. This also covers the channel's 'S' record, and the 64-bit
    // product cannot wrap.
    for (const auto& [id, object] : channelMap_)
        longest = std::max(longest, 11 + uint64_t{0xFFFF} * object->GetSampleSize());
    for (const TlmChannelSetMap* sets : {&acquisitionMap_, &groupMap_})
        for (const auto& [id, set] : *sets)
            longest = std::max(longest, set->total + 9);
    longestRecord_ = longest;
}
