/*
 * Moves the user's texts between a user-info section, the CSV parameter set and the record shared
 * by the objects of one device. Reading a buffer ends in SetUserInfo, which writes the parameter
 * set and the shared record and then rebuilds the display name. Writing a file starts from the
 * shared record, not from the parameter set.
 */
#include "kel-lib-util-func/src/DeviceInfo2G/cff-user-info.h"
#include "kel-lib-util-func/src/DeviceInfo2G/csv-param-values.h"
#include "kel-lib-util-func/src/DeviceInfo2G/device-info.h"
#include "kel-lib-util-func/src/files/filesystem.h"

#include <cstdint>
#include <memory>

void CDeviceInfo2G::SetUserInfo(const SDeviceUserInfo& info)
{
    // The cast gives null for an absent parameter set as well as for one of another kind; the
    // shared record is updated either way.
    if (auto* csv = dynamic_cast<ICsvParamValues*>(parameters_.get()))
    {
        const std::wstring group = L"User";
        csv->SetValueByKey(group, "device", info.device);
        csv->SetValueByKey(group, "pilota", info.pilota);
        csv->SetValueByKey(group, "veicolo", info.veicolo);
        csv->SetValueByKey(group, "campionato", info.campionato);
        csv->SetValueByKey(group, "venue_type", info.venue_type);
        csv->SetValueByKey(group, "desired_racem", info.desired_racem);
        csv->SetValueByKey(group, "vehicle_type", info.vehicle_type);
    }
    SDeviceSharedInfo& shared = SharedInfo();
    shared.userInfo = info;
    UpdateDisplayName(*this, shared);
}

void ReadUserInfoBuffer(CDeviceInfo2G& device, const uint8_t* buffer, size_t length)
{
    if (buffer == nullptr || length == 0)
        return;
    const std::unique_ptr<ICffUserInfoReader> reader(CreateCffUserInfoReader(buffer, length));
    if (reader)
        device.SetUserInfo(ReadUserInfo(*reader));
}

void CDeviceInfo2G::WriteUserInfoFile(const std::wstring& path)
{
    const std::unique_ptr<ICffUserInfoWriter> writer(CreateCffUserInfoWriter());
    if (!writer)
        return;
    SetUserInfoTexts(*writer, SharedInfo().userInfo);
    uint64_t length = 0;
    const uint8_t* bytes = writer->BuildBuffer(length);
    // The length has 64 bits but the file call takes 32: without the upper limit, 4294967296 would
    // be cast to 0.
    if (bytes != nullptr && length > 0 && length <= UINT32_MAX)
        IFileSystem::WriteFileAsBinary(path, bytes, static_cast<uint32_t>(length));
}
