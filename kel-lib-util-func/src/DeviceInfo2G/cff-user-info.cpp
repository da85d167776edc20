/*
 * Carries the seven user texts between an SDeviceUserInfo record and CFF text. One table ties each
 * key to its member, and reading and writing both walk it, so the two directions cannot drift
 * apart in keys. The reader does all its parsing in the constructor and later only copies from its
 * record; the writer collects texts through its setters and turns them into a section when
 * BuildBuffer is called.
 */
#include "kel-lib-util-func/src/DeviceInfo2G/cff-user-info.h"

#include <new>

namespace
{
struct UserKey
{
    const char* key;
    std::wstring SDeviceUserInfo::*field;
};

constexpr UserKey kUserKeys[] = {
    {"device", &SDeviceUserInfo::device},
    {"pilota", &SDeviceUserInfo::pilota},
    {"veicolo", &SDeviceUserInfo::veicolo},
    {"campionato", &SDeviceUserInfo::campionato},
    {"venue_type", &SDeviceUserInfo::venue_type},
    {"desired_racem", &SDeviceUserInfo::desired_racem},
    {"vehicle_type", &SDeviceUserInfo::vehicle_type},
};

// The constructors allocate too, so a failure may come from inside them.
template <typename T, typename... Args>
T* MakeOrNull(Args... args)
{
    try
    {
        return new T(args...);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}
} // namespace

// The initializers run in declaration order, so buffer_ and length_ are set before reader_ is made
// from them; keep that order in the class.
CCffUserInfoReader::CCffUserInfoReader(const uint8_t* buffer, size_t length)
    : buffer_(buffer), length_(length), reader_(CreateCffFileReader(reinterpret_cast<const char*>(buffer_), length_))
{
    if (!reader_)
        return;
    for (const UserKey& user : kUserKeys)
        reader_->GetWString(user.key, info_.*user.field, L"");
}

CCffUserInfoWriter::CCffUserInfoWriter() : writer_(CreateCffFileWriter(false)) {}

const uint8_t* CCffUserInfoWriter::BuildBuffer(uint64_t& length)
{
    // A fresh block each time: built twice, the section must not follow its older self.
    writer_.reset(CreateCffFileWriter(false));
    if (!writer_)
        return nullptr;
    writer_->OpenAtom("USR ");
    // An empty text is still an item ("device=|" and CR LF, 10 bytes), so 0 here means it could
    // not be stored, not that the text was empty.
    for (const UserKey& user : kUserKeys)
        if (writer_->WriteWString(user.key, info_.*user.field) == 0)
            return nullptr;
    // CloseAll also closes the atom opened above, so no CloseAtom is needed.
    return writer_->CloseAll(length);
}

ICffUserInfoReader* CreateCffUserInfoReader(const uint8_t* buffer, size_t length)
{
    return MakeOrNull<CCffUserInfoReader>(buffer, length);
}

ICffUserInfoWriter* CreateCffUserInfoWriter() { return MakeOrNull<CCffUserInfoWriter>(); }

SDeviceUserInfo ReadUserInfo(const ICffUserInfoReader& reader)
{
    SDeviceUserInfo info;
    reader.GetDevice(info.device);
    reader.GetPilota(info.pilota);
    reader.GetVeicolo(info.veicolo);
    reader.GetCampionato(info.campionato);
    reader.GetVenueType(info.venue_type);
    reader.GetDesiredRacem(info.desired_racem);
    reader.GetVehicleType(info.vehicle_type);
    return info;
}

void SetUserInfoTexts(ICffUserInfoWriter& writer, const SDeviceUserInfo& info)
{
    writer.SetDevice(info.device);
    writer.SetPilota(info.pilota);
    writer.SetVeicolo(info.veicolo);
    writer.SetCampionato(info.campionato);
    writer.SetVenueType(info.venue_type);
    writer.SetDesiredRacem(info.desired_racem);
    writer.SetVehicleType(info.vehicle_type);
}
