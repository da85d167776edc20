#pragma once
// Two small stores of the track library: the extra data of a track (its address texts and free
// sections of key/value texts), kept as the "DplRoot" XML of the TKK "plus" atom; and the
// process-wide record of the last track worked on.
#include <map>
#include <memory>
#include <set>
#include <string>

// The six address texts of a track, in their stored order.
struct STrackAddressTexts
{
    std::wstring city;
    std::wstring address;
    std::wstring postal_code;
    std::wstring telephone;
    std::wstring web_site;
    std::wstring comment;

    bool operator==(const STrackAddressTexts&) const = default;
};

// The extra data in memory; Load and Save give it its stored form.
class CXmlDatiPlus
{
public:
    using KeyMap = std::map<std::wstring, std::wstring>;

    CXmlDatiPlus() = default;
    CXmlDatiPlus(const CXmlDatiPlus&) = delete;
    CXmlDatiPlus& operator=(const CXmlDatiPlus&) = delete;
    virtual ~CXmlDatiPlus();

    // Replaces the store from the XML bytes; false (store unchanged) when they are not the
    // store's document.
    virtual bool Load(const std::string& text) = 0;
    // The store's document as XML bytes.
    virtual bool Save(std::string& text) = 0;

    // Creates the section when missing, then sets the key.
    bool SetValue(const std::wstring& section, const std::wstring& key, const std::wstring& value);
    // False, with the value emptied, when the section or the key is missing.
    bool GetValue(const std::wstring& section, const std::wstring& key, std::wstring& value) const;
    // Adds the names to the set, which is not cleared.
    bool GetSections(std::set<std::wstring>& names) const;
    // False when the section is missing; else adds its keys to the set.
    bool GetKeys(const std::wstring& section, std::set<std::wstring>& keys) const;
    // A copy of the record, or none for null.
    bool SetAddressTexts(const STrackAddressTexts* texts);
    // False when none is held or the pointer is null.
    bool GetAddressTexts(STrackAddressTexts* texts) const;
    void Clear();

protected:
    std::map<std::wstring, KeyMap> sections_;
    std::unique_ptr<STrackAddressTexts> address_texts_;
};

// The store over libxml2.
class CXmlDatiPlusOK : public CXmlDatiPlus
{
public:
    CXmlDatiPlusOK();
    bool Load(const std::string& text) override;
    bool Save(std::string& text) override;
};

// The last track worked on: its latitude/longitude box (degrees) and nation codes.
class ITrackLastInfo
{
public:
    virtual ~ITrackLastInfo() = default;
    virtual double GetLatMin() const = 0;
    virtual double GetLatMax() const = 0;
    virtual double GetLonMin() const = 0;
    virtual double GetLonMax() const = 0;
    virtual void GetNationCodes(std::wstring& nation, std::wstring& subNation) const = 0;
    virtual void SetLatMin(const double& value) = 0;
    virtual void SetLatMax(const double& value) = 0;
    virtual void SetLonMin(const double& value) = 0;
    virtual void SetLonMax(const double& value) = 0;
    virtual void SetNationCodes(const std::wstring& nation, const std::wstring& subNation) = 0;
};

class CTrackLastInfo : public ITrackLastInfo
{
public:
    CTrackLastInfo() = default;
    double GetLatMin() const override { return lat_min_; }
    double GetLatMax() const override { return lat_max_; }
    double GetLonMin() const override { return lon_min_; }
    double GetLonMax() const override { return lon_max_; }
    void GetNationCodes(std::wstring& nation, std::wstring& subNation) const override;
    void SetLatMin(const double& value) override { lat_min_ = value; }
    void SetLatMax(const double& value) override { lat_max_ = value; }
    void SetLonMin(const double& value) override { lon_min_ = value; }
    void SetLonMax(const double& value) override { lon_max_ = value; }
    void SetNationCodes(const std::wstring& nation, const std::wstring& subNation) override;

private:
    double lat_min_ = 29.1786371;
    double lon_min_ = -81.0749717;
    double lat_max_ = 29.1915523;
    double lon_max_ = -81.0624967;
    std::wstring nation_code_;
    std::wstring sub_nation_code_;
};

// The process-wide instance, made on first use. Its getters and setters take no lock.
ITrackLastInfo* GetTrackLastInfo();
