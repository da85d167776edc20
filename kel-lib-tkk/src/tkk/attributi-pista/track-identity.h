#pragma once
// What names a track and says what it is: its names and texts, the timed zones and the drag line,
// the logo, the nation and region, the type and surface with their display names, the length with
// its text in the chosen units, the flags of its key and of its changes, and its variant date.
#include "kel-lib-tkk/src/track-formats/tkk-records.h"
#include "kel-lib-util-func/src/geometry/geometry-utilities/geometry-types.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

class CFileTkk;

class CTrackIdentity
{
public:
    explicit CTrackIdentity(bool metricUnits) : metricUnits_(metricUnits ? 1 : 0) {}

    // Everything as a new track has it but the units, the timed zones, the drag line, the verdict
    // on the web site and the width, which stay.
    void Reset();
    // Both names, in the nation of the last track.
    void NameNewTrack(const std::wstring& name);
    // Names, texts, codes, length, date and key flags as the file has them.
    void LoadFrom(const CFileTkk& file);
    void ReadDateFrom(const CFileTkk& file);
    // The names of the way back: a word added to the long name, the short one read backwards.
    void ReverseNames();

    void SetLongName(const std::wstring& text);
    const std::wstring& GetLongName() const { return longName_; }
    void SetShortName(const std::wstring& text);
    const std::wstring& GetShortName() const { return shortName_; }
    void GetShortNameWithRegion(std::wstring& out) const;
    void SetCity(const std::wstring& text);
    const std::wstring& GetCity() const { return city_; }
    void SetAddress(const std::wstring& text);
    const std::wstring& GetAddress() const { return address_; }
    void SetTelephone(const std::wstring& text);
    const std::wstring& GetTelephone() const { return telephone_; }
    void SetPostalCode(const std::wstring& text);
    const std::wstring& GetPostalCode() const { return postalCode_; }
    void SetWebSite(const std::wstring& text);
    const std::wstring& GetWebSite() const { return webSite_; }
    void SetWebSiteCheck(bool verdict, const std::wstring& text);
    void SetComment(const std::wstring& text);
    const std::wstring& GetComment() const { return comment_; }

    bool GetZotsHeader(SZotsHeader& out) const;
    bool GetZotsItems(std::vector<SZotsItem>& out) const;
    bool SetZots(const SZotsHeader& header, const std::vector<SZotsItem>& items);
    bool GetDragLine(SDragLine& out) const;
    bool SetDragLine(const SDragLine& line);
    void SetLogoPath(const std::wstring& path);
    const std::wstring& GetLogoPath() const { return logoPath_; }
    void ClearLogoPath();

    const std::wstring& GetNationCode() const { return nationCode_; }
    const std::wstring& GetSubNationCode() const { return subNationCode_; }
    const std::wstring& GetRegionName() const { return regionName_; }
    const std::wstring& GetNationName() const { return nationName_; }
    void SetNationAndSubNation(const std::wstring& code, const std::wstring& subCode);

    const std::wstring& GetTrackTypeName() const { return trackTypeName_; }
    uint32_t GetTrackType() const { return trackType_; }
    // The type and its name, no change made.
    void AssignTrackType(uint32_t code);
    // A change of type; true when it turns a closed circuit into an open one or back.
    bool ChangeTrackType(uint32_t code);
    const std::wstring& GetSurfaceName() const { return surfaceName_; }
    uint32_t GetSurface() const { return surface_; }
    void SetSurface(uint32_t code);

    float GetTrackLength() const { return length_; }
    void SetTrackLength(float metres) { length_ = metres; }
    uint32_t GetStandardLength() const { return standardLength_; }
    bool IsCustomLength() const { return standardLength_ == 0; }
    void SetStandardLength(uint32_t code);
    // The standard length the type suggests for the length; its text follows a change.
    void FitStandardLength();
    std::wstring& SetMetricUnits(std::wstring& out, bool metric);
    // Empty for 0 and below; metres or kilometres, else feet or miles; single precision.
    std::wstring FormatLength(float metres) const;
    void UpdateLengthText();
    const std::wstring& GetLengthText() const { return lengthText_; }
    // The plane length of the points from `start` to `end` and the standard length it suggests;
    // none without such points.
    void MeasureLength(const Route& points, uint64_t start, uint64_t end);
    // Computed once from type and length, then kept for the object's life.
    double GetTrackWidth();

    bool IsOriginalTrack() const { return originalTrack_ != 0; }
    bool IsDevTrack() const { return developerTrack_ != 0; }
    bool IsUserTrack() const { return userTrack_ != 0; }
    // The tests' way in: otherwise only a loaded file makes a track original.
    void SetOriginalTrack(bool original) { originalTrack_ = original ? 1 : 0; }
    bool IsOutlineChanged() const { return outlineChanged_ != 0; }
    void MarkOutlineChanged() { outlineChanged_ = 1; }
    bool IsModified() const { return modified_ != 0; }
    void MarkModified() { modified_ = 1; }
    void ClearModified() { modified_ = 0; }
    const std::tm& GetDate() const { return variantDate_; }

private:
    // A text of the track set by its user, which makes a change.
    void Change(std::wstring& field, const std::wstring& text);

    std::wstring longName_;
    std::wstring shortName_;
    std::wstring city_;
    std::wstring address_;
    std::wstring telephone_;
    std::wstring postalCode_;
    std::wstring webSite_;
    std::wstring comment_;
    uint8_t webSiteVerdict_ = 1;
    std::wstring webSiteText_;
    std::vector<SZotsHeader> zotsHeader_;
    std::vector<SZotsItem> zotsItems_;
    std::vector<SDragLine> dragLine_;
    std::wstring logoPath_;
    std::wstring nationName_;
    std::wstring nationCode_;
    std::wstring regionName_;
    std::wstring subNationCode_;
    std::wstring trackTypeName_;
    uint32_t trackType_ = 1;
    std::wstring surfaceName_;
    uint32_t surface_ = 1;
    uint8_t metricUnits_ = 0;
    std::wstring lengthText_;
    uint32_t standardLength_ = 0;
    float length_ = 0.0f;
    double trackWidth_ = 0.0;
    uint8_t originalTrack_ = 0;
    uint8_t developerTrack_ = 0;
    uint8_t userTrack_ = 0;
    uint8_t outlineChanged_ = 0;
    uint8_t modified_ = 0;
    std::tm variantDate_{};
};
