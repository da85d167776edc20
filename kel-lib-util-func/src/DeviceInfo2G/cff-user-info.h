#pragma once
// The user-info section: the seven user texts of a device as one CFF atom "USR ", each a
// key=value item with the value in UTF-8, in the order of SDeviceUserInfo. Devices send it in
// their ident buffer; the desktop writes it into user-info files.
#include "kel-lib-util-func/src/DeviceInfo2G/cff-file.h"
#include "kel-lib-util-func/src/DeviceInfo2G/device-shared-store.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class ICffUserInfoReader
{
public:
    virtual ~ICffUserInfoReader() = default;
    // Each copies its text and answers true.
    virtual bool GetDevice(std::wstring& text) const = 0;
    virtual bool GetPilota(std::wstring& text) const = 0;
    virtual bool GetVeicolo(std::wstring& text) const = 0;
    virtual bool GetCampionato(std::wstring& text) const = 0;
    virtual bool GetVenueType(std::wstring& text) const = 0;
    virtual bool GetDesiredRacem(std::wstring& text) const = 0;
    virtual bool GetVehicleType(std::wstring& text) const = 0;
};

class ICffUserInfoWriter
{
public:
    virtual ~ICffUserInfoWriter() = default;
    // The section, the writer's until it is destroyed or builds again; null when the CFF writer
    // refuses an item (the length is then not set).
    virtual const uint8_t* BuildBuffer(uint64_t& length) = 0;
    virtual void SetDevice(const std::wstring& text) = 0;
    virtual void SetPilota(const std::wstring& text) = 0;
    virtual void SetVeicolo(const std::wstring& text) = 0;
    virtual void SetCampionato(const std::wstring& text) = 0;
    virtual void SetVenueType(const std::wstring& text) = 0;
    virtual void SetDesiredRacem(const std::wstring& text) = 0;
    virtual void SetVehicleType(const std::wstring& text) = 0;
};

// The texts are read at once, anywhere in the buffer (the atom need not be there); a missing key
// gives an empty text. Null when the reader cannot be made.
ICffUserInfoReader* CreateCffUserInfoReader(const uint8_t* buffer, size_t length);
ICffUserInfoWriter* CreateCffUserInfoWriter();

class CCffUserInfoReader : public ICffUserInfoReader
{
public:
    CCffUserInfoReader(const uint8_t* buffer, size_t length);

    bool GetDevice(std::wstring& text) const override { return Copy(info_.device, text); }
    bool GetPilota(std::wstring& text) const override { return Copy(info_.pilota, text); }
    bool GetVeicolo(std::wstring& text) const override { return Copy(info_.veicolo, text); }
    bool GetCampionato(std::wstring& text) const override { return Copy(info_.campionato, text); }
    bool GetVenueType(std::wstring& text) const override { return Copy(info_.venue_type, text); }
    bool GetDesiredRacem(std::wstring& text) const override { return Copy(info_.desired_racem, text); }
    bool GetVehicleType(std::wstring& text) const override { return Copy(info_.vehicle_type, text); }

    const SDeviceUserInfo& Info() const { return info_; }

private:
    static bool Copy(const std::wstring& from, std::wstring& to)
    {
        to = from;
        return true;
    }

    const uint8_t* buffer_;
    size_t length_;
    std::unique_ptr<ICffFileReader> reader_;
    SDeviceUserInfo info_;
};

class CCffUserInfoWriter : public ICffUserInfoWriter
{
public:
    CCffUserInfoWriter();

    const uint8_t* BuildBuffer(uint64_t& length) override;
    void SetDevice(const std::wstring& text) override { info_.device = text; }
    void SetPilota(const std::wstring& text) override { info_.pilota = text; }
    void SetVeicolo(const std::wstring& text) override { info_.veicolo = text; }
    void SetCampionato(const std::wstring& text) override { info_.campionato = text; }
    void SetVenueType(const std::wstring& text) override { info_.venue_type = text; }
    void SetDesiredRacem(const std::wstring& text) override { info_.desired_racem = text; }
    void SetVehicleType(const std::wstring& text) override { info_.vehicle_type = text; }

private:
    std::unique_ptr<ICffFileWriter> writer_;
    SDeviceUserInfo info_;
};

// The texts of a reader in one record, and one record into a writer.
SDeviceUserInfo ReadUserInfo(const ICffUserInfoReader& reader);
void SetUserInfoTexts(ICffUserInfoWriter& writer, const SDeviceUserInfo& info);
