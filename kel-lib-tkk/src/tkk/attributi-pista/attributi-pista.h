#pragma once
// The working object of one track while it is imported, edited and written back. It holds the
// names, texts and codes, the timed zones, the length and the flags of the track and may own one
// TKK track file, from which it loads and into which it writes; the outline and its plot, the laps
// and the gates with their checks are its parts (track-outline.h, track-laps.h, track-gates.h,
// track-checks.h), to which it forwards.
#include "kel-lib-funzioni/src/geodesy.h"
#include "kel-lib-tkk/src/tkk/attributi-pista/track-checks.h"
#include "kel-lib-tkk/src/track-formats/kml-track-data.h"
#include "kel-lib-tkk/src/track-formats/tkk-records.h"
#include "kel-lib-tkk/src/track-formats/track-description.h"
#include "kel-lib-tkk/src/track-formats/track-keys.h"
#include "kel-lib-util-func/src/geometry/geometry-utilities/geometry-types.h"
#include "kel-lib-util-func/src/geometry/geometry-utilities/projection.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

class CFileTkk;
enum class ETrackFileKind;

// Where another component found the track on a map; the first three texts are that component's.
struct STrackGeoLocation
{
    std::array<std::wstring, 3> other;
    std::wstring nationName;
    std::wstring regionName;
    std::wstring city;
    std::wstring address;
    std::wstring postalCode;
};

// The place of a track in the continent / nation / region tree, UTF-8, and its centre in degrees.
struct STrackPlacement
{
    std::string continent;
    std::string nation;
    std::string region;
    std::string other; // the caller's
    double latitude = 0.0;
    double longitude = 0.0;
};

// The operations of a track attributes object, in the order of its virtual table.
class IAttributiPista
{
public:
    // The caller owns the object and deletes it through the destructor.
    static IAttributiPista* createMe(bool metricUnits, const std::wstring& initialTkkPath,
                                     const std::wstring& initialName);

    virtual ~IAttributiPista() = default;
    virtual void Reset() = 0;
    virtual void SetLongName(const std::wstring& text) = 0;
    virtual const std::wstring& GetLongName() const = 0;
    virtual bool SetShortName(const std::wstring& text) = 0;
    virtual const std::wstring& GetShortName() const = 0;
    virtual void GetShortNameWithRegion(std::wstring& out) const = 0;
    virtual void SetCity(const std::wstring& text) = 0;
    virtual const std::wstring& GetCity() const = 0;
    virtual void SetAddress(const std::wstring& text) = 0;
    virtual const std::wstring& GetAddress() const = 0;
    virtual void SetTelephone(const std::wstring& text) = 0;
    virtual const std::wstring& GetTelephone() const = 0;
    virtual void SetPostalCode(const std::wstring& text) = 0;
    virtual const std::wstring& GetPostalCode() const = 0;
    virtual void SetWebSite(const std::wstring& text) = 0;
    virtual const std::wstring& GetWebSite() const = 0;
    virtual void SetComment(const std::wstring& text) = 0;
    virtual const std::wstring& GetComment() const = 0;
    virtual bool GetZotsHeader(SZotsHeader& out) const = 0;
    virtual bool GetZotsItems(std::vector<SZotsItem>& out) const = 0;
    virtual bool CopyZotsFrom(const IAttributiPista& other) = 0;
    virtual bool SetZots(const SZotsHeader& header, const std::vector<SZotsItem>& items) = 0;
    virtual bool GetDragLine(SDragLine& out) const = 0;
    virtual bool SetDragLine(const SDragLine& line) = 0;
    virtual void SetLogoPath(const std::wstring& path) = 0;
    virtual const std::wstring& GetLogoPath() = 0;
    virtual void ClearLogoPath() = 0;
    virtual float GetTrackLength() const = 0;
    virtual uint32_t GetStandardLength() const = 0;
    virtual std::wstring& SetMetricUnits(std::wstring& out, bool metric) = 0;
    virtual bool IsCustomLength() const = 0;
    virtual void SetStandardLength(uint32_t code) = 0;
    virtual bool HasOutline() const = 0;
    virtual const std::wstring& GetTrackTypeName() const = 0;
    virtual uint32_t GetTrackType() const = 0;
    virtual void SetTrackType(uint32_t code) = 0;
    virtual const std::wstring& GetSurfaceName() const = 0;
    virtual uint32_t GetSurface() const = 0;
    virtual void SetSurface(uint32_t code) = 0;
    virtual const std::wstring& GetNationCode() const = 0;
    virtual const std::wstring& GetSubNationCode() const = 0;
    virtual const std::wstring& GetRegionName() const = 0;
    virtual const std::wstring& GetNationName() const = 0;
    virtual bool SetNation(const std::wstring& code) = 0;
    virtual bool SetNationAndSubNation(const std::wstring& code, const std::wstring& subCode) = 0;
    virtual uint64_t GetTkkFileSize() const = 0;
    virtual TrackKey GetVariantKey() const = 0;
    virtual bool IsOriginalTrack() const = 0;
    virtual bool IsDevTrack() const = 0;
    virtual bool IsUserTrack() const = 0;
    virtual bool IsOutlineChanged() const = 0;
    virtual bool IsExtentFromGates() const = 0;
    virtual const std::tm& GetDate() const = 0;
    virtual uint64_t DeleteGate(uint64_t index) = 0;
    virtual bool IsLapSelected() const = 0;
    virtual uint64_t GetSelectedLap() const = 0;
    virtual void SelectLap(uint64_t lap) = 0;
    virtual void KeepSelectedLap() = 0;
    virtual bool IsModified() const = 0;
    virtual bool AreChecksPassed() const = 0;
    virtual const std::wstring& GetInitialTkkPath() const = 0;
    virtual float GetPlotAngle() const = 0;
    virtual float SetPlotAngle(float angle) = 0;
    virtual float RotatePlot(bool counterClockwise) = 0;
    virtual bool IsGateNearTrack(uint64_t index) const = 0;
    virtual const std::wstring& GetFirstMessage() const = 0;
    virtual bool IsOpenCircuit() const = 0;
    virtual const SLatLon& GetOrigin() const = 0;
    virtual const std::vector<SLatLon>& GetOutline() const = 0;
    virtual const std::vector<SLatLonPoint>& GetTkkPoints() = 0;
    virtual void GetLocalOutlineCopy(std::vector<SPto>& out) const = 0;
    virtual const Route& GetLocalOutline() const = 0;
    virtual std::vector<SLatLon>& GetLapBoundaryPoints(std::vector<SLatLon>& out) const = 0;
    virtual const std::vector<SLatLon>& GetGates() const = 0;
    virtual void GetGateLines(std::vector<SSegment>& out) = 0;
    virtual const std::vector<SSegment>& GetAnchorGates(uint64_t count) = 0;
    virtual void GetAnchorGatePoints(uint64_t count, std::vector<std::vector<SLatLon>>& out) = 0;
    virtual const std::vector<double>& GetRouteDistances() = 0;
    virtual SSegment& MakeGateAt(SSegment& out, const SPto& point, double width) const = 0;
    virtual double RouteDistanceOf(const SPto& point) = 0;
    virtual SPto& PointAtDistance(SPto& out, double distance) = 0;
    virtual void GetLapPoints(uint64_t lap, std::vector<SLatLon>& out) const = 0;
    virtual void MapToPlot(int32_t top, int32_t bottom, int32_t left, int32_t right, STrackPlot& plot) const = 0;
    virtual bool SetPositionFromPlot(int32_t x, int32_t y, const STrackPlot& plot) = 0;
    virtual void GetGateName(std::wstring& out, uint64_t index) const = 0;
    virtual bool SetPositionNear(double latitude, double longitude, double& distance) = 0;
    virtual bool SelectPreviousLap() = 0;
    virtual bool SelectNextLap() = 0;
    virtual void GetCurrentPosition(double& latitude, double& longitude) const = 0;
    virtual int32_t SetGateAtCurrentPosition(uint64_t index) = 0;
    virtual int32_t SetGate(uint64_t index, double latitude, double longitude, bool runChecks) = 0;
    virtual bool AddGate(uint64_t index, double latitude, double longitude) = 0;
    virtual const double& GetMinLatitude() const = 0;
    virtual const double& GetMinLongitude() const = 0;
    virtual const double& GetMaxLatitude() const = 0;
    virtual const double& GetMaxLongitude() const = 0;
    virtual bool LoadKMBFile(const std::wstring& path, bool force, std::wstring& message) = 0;
    virtual bool LoadTKKFile(const std::wstring& path, bool force) = 0;
    virtual bool LoadGPKFile(const std::wstring& path, bool force, std::wstring& message) = 0;
    virtual bool LoadWLMFile(const std::wstring& path, bool force, std::wstring& message) = 0;
    virtual bool LoadGPXFile(const std::wstring& path, bool force, std::wstring& message) = 0;
    virtual bool SetOutlinePoints(const std::vector<SLatLon>& points, bool force, std::wstring& message) = 0;
    virtual std::wstring& SaveTkkFile(std::wstring& out, const std::wstring& folder) = 0;
    virtual CFileTkk* GetTkkFile() const = 0;
    virtual void GetGateShortName(std::wstring& out, uint64_t index) const = 0;
    virtual SLatLon& CopyCurrentPosition(SLatLon& out) const = 0;
    virtual bool GateLineAtPoint(SLatLon position, SSegment& out) const = 0;
    virtual bool GateLineAt(const SLatLon& position, SSegment& out) const = 0;
    virtual void ReverseDirection() = 0;
    virtual std::wstring& SaveAsNewTkkFile(std::wstring& out, const std::wstring& folder, bool save) = 0;
    virtual void SetGateGroupKind(uint32_t kind) = 0;
    virtual uint32_t GetGateGroupKind() const = 0;
    virtual bool LoadKMLFile(const std::wstring& path, bool force, STrackDescription& description, bool recorded,
                             bool allFolders, std::wstring& message) = 0;
    virtual void FillKmlTrackData(SKmlTrackData& record, const STrackGeoLocation* location) const = 0;
    virtual void FillPlacement(STrackPlacement& record, const std::array<std::wstring, 3>* names) const = 0;
    virtual bool IsSameTrack(const IAttributiPista* other, double& distance, double maxCentre, double maxNorthEast,
                             double maxSouthWest) const = 0;
    virtual void GetKeyText(std::wstring& out) const = 0;
    virtual bool SetWebSiteCheck(bool verdict, const std::wstring& text) = 0;
    virtual bool IsLastGateNear(const IAttributiPista* other, double limit) const = 0;
    virtual bool CheckPointNearTrack(const SLatLon& position, uint64_t index, std::wstring* message) const = 0;
};

class CAttributiPista : public IAttributiPista, protected CTrackChecks
{
public:
    using CTrackGates::kMaxGates;
    using CTrackLaps::kNoLap;

    CAttributiPista(bool metricUnits, const std::wstring& initialTkkPath, const std::wstring& initialName);
    ~CAttributiPista() override;
    CAttributiPista(const CAttributiPista&) = delete;
    CAttributiPista& operator=(const CAttributiPista&) = delete;

    void Reset() override;
    void SetLongName(const std::wstring& text) override;
    const std::wstring& GetLongName() const override { return longName_; }
    bool SetShortName(const std::wstring& text) override;
    const std::wstring& GetShortName() const override { return shortName_; }
    void GetShortNameWithRegion(std::wstring& out) const override;
    void SetCity(const std::wstring& text) override;
    const std::wstring& GetCity() const override { return city_; }
    void SetAddress(const std::wstring& text) override;
    const std::wstring& GetAddress() const override { return address_; }
    void SetTelephone(const std::wstring& text) override;
    const std::wstring& GetTelephone() const override { return telephone_; }
    void SetPostalCode(const std::wstring& text) override;
    const std::wstring& GetPostalCode() const override { return postalCode_; }
    void SetWebSite(const std::wstring& text) override;
    const std::wstring& GetWebSite() const override { return webSite_; }
    void SetComment(const std::wstring& text) override;
    const std::wstring& GetComment() const override { return comment_; }
    bool GetZotsHeader(SZotsHeader& out) const override;
    bool GetZotsItems(std::vector<SZotsItem>& out) const override;
    bool CopyZotsFrom(const IAttributiPista& other) override;
    bool SetZots(const SZotsHeader& header, const std::vector<SZotsItem>& items) override;
    bool GetDragLine(SDragLine& out) const override;
    bool SetDragLine(const SDragLine& line) override;
    void SetLogoPath(const std::wstring& path) override;
    const std::wstring& GetLogoPath() override;
    void ClearLogoPath() override;
    float GetTrackLength() const override { return length_; }
    uint32_t GetStandardLength() const override { return standardLength_; }
    std::wstring& SetMetricUnits(std::wstring& out, bool metric) override;
    bool IsCustomLength() const override { return standardLength_ == 0; }
    void SetStandardLength(uint32_t code) override;
    bool HasOutline() const override { return CTrackOutline::HasOutline(); }
    const std::wstring& GetTrackTypeName() const override { return trackTypeName_; }
    uint32_t GetTrackType() const override { return trackType_; }
    void SetTrackType(uint32_t code) override;
    const std::wstring& GetSurfaceName() const override { return surfaceName_; }
    uint32_t GetSurface() const override { return surface_; }
    void SetSurface(uint32_t code) override;
    const std::wstring& GetNationCode() const override { return nationCode_; }
    const std::wstring& GetSubNationCode() const override { return subNationCode_; }
    const std::wstring& GetRegionName() const override { return regionName_; }
    const std::wstring& GetNationName() const override { return nationName_; }
    bool SetNation(const std::wstring& code) override;
    bool SetNationAndSubNation(const std::wstring& code, const std::wstring& subCode) override;
    uint64_t GetTkkFileSize() const override;
    TrackKey GetVariantKey() const override;
    bool IsOriginalTrack() const override { return originalTrack_ != 0; }
    bool IsDevTrack() const override { return developerTrack_ != 0; }
    bool IsUserTrack() const override { return userTrack_ != 0; }
    bool IsOutlineChanged() const override { return outlineChanged_ != 0; }
    bool IsExtentFromGates() const override { return extentFromGates_ != 0; }
    const std::tm& GetDate() const override { return variantDate_; }
    uint64_t DeleteGate(uint64_t index) override;
    bool IsLapSelected() const override { return CTrackLaps::IsLapSelected(); }
    uint64_t GetSelectedLap() const override { return CTrackLaps::GetSelectedLap(); }
    void SelectLap(uint64_t lap) override;
    void KeepSelectedLap() override { CTrackGates::KeepSelectedLap(); }
    bool IsModified() const override { return modified_ != 0; }
    bool AreChecksPassed() const override { return GetMessages().empty(); }
    const std::wstring& GetInitialTkkPath() const override { return initialTkkPath_; }
    float GetPlotAngle() const override { return plotAngle_; }
    float SetPlotAngle(float angle) override;
    float RotatePlot(bool counterClockwise) override;
    bool IsGateNearTrack(uint64_t index) const override { return CTrackChecks::IsGateNearTrack(index); }
    const std::wstring& GetFirstMessage() const override { return CTrackChecks::GetFirstMessage(); }
    bool IsOpenCircuit() const override { return openCircuit_ != 0; }
    const SLatLon& GetOrigin() const override { return origin_; }
    const std::vector<SLatLon>& GetOutline() const override { return outline_; }
    const std::vector<SLatLonPoint>& GetTkkPoints() override;
    void GetLocalOutlineCopy(std::vector<SPto>& out) const override { CTrackOutline::GetLocalOutlineCopy(out); }
    const Route& GetLocalOutline() const override { return localOutline_; }
    std::vector<SLatLon>& GetLapBoundaryPoints(std::vector<SLatLon>& out) const override
    {
        return CTrackLaps::GetLapBoundaryPoints(out);
    }
    const std::vector<SLatLon>& GetGates() const override { return CTrackGates::GetGates(); }
    void GetGateLines(std::vector<SSegment>& out) override;
    const std::vector<SSegment>& GetAnchorGates(uint64_t count) override;
    void GetAnchorGatePoints(uint64_t count, std::vector<std::vector<SLatLon>>& out) override;
    const std::vector<double>& GetRouteDistances() override { return CTrackOutline::GetRouteDistances(length_); }
    SSegment& MakeGateAt(SSegment& out, const SPto& point, double width) const override
    {
        return CTrackGates::MakeGateAt(out, point, width);
    }
    double RouteDistanceOf(const SPto& point) override { return CTrackOutline::RouteDistanceOf(point, length_); }
    SPto& PointAtDistance(SPto& out, double distance) override
    {
        return CTrackOutline::PointAtDistance(out, distance, length_);
    }
    void GetLapPoints(uint64_t lap, std::vector<SLatLon>& out) const override
    {
        CTrackLaps::GetLapPoints(lap, gates_, out);
    }
    void MapToPlot(int32_t top, int32_t bottom, int32_t left, int32_t right, STrackPlot& plot) const override
    {
        CTrackOutline::MapToPlot(top, bottom, left, right, gates_, plot);
    }
    bool SetPositionFromPlot(int32_t x, int32_t y, const STrackPlot& plot) override;
    void GetGateName(std::wstring& out, uint64_t index) const override { CTrackGates::GetGateName(out, index); }
    bool SetPositionNear(double latitude, double longitude, double& distance) override;
    bool SelectPreviousLap() override;
    bool SelectNextLap() override;
    void GetCurrentPosition(double& latitude, double& longitude) const override
    {
        CTrackOutline::GetCurrentPosition(latitude, longitude);
    }
    int32_t SetGateAtCurrentPosition(uint64_t index) override;
    int32_t SetGate(uint64_t index, double latitude, double longitude, bool runChecks) override;
    bool AddGate(uint64_t index, double latitude, double longitude) override;
    const double& GetMinLatitude() const override { return minLatitude_; }
    const double& GetMinLongitude() const override { return minLongitude_; }
    const double& GetMaxLatitude() const override { return maxLatitude_; }
    const double& GetMaxLongitude() const override { return maxLongitude_; }
    bool LoadKMBFile(const std::wstring& path, bool force, std::wstring& message) override;
    bool LoadTKKFile(const std::wstring& path, bool force) override;
    bool LoadGPKFile(const std::wstring& path, bool force, std::wstring& message) override;
    bool LoadWLMFile(const std::wstring& path, bool force, std::wstring& message) override;
    bool LoadGPXFile(const std::wstring& path, bool force, std::wstring& message) override;
    bool SetOutlinePoints(const std::vector<SLatLon>& points, bool force, std::wstring& message) override;
    std::wstring& SaveTkkFile(std::wstring& out, const std::wstring& folder) override;
    CFileTkk* GetTkkFile() const override { return file_.get(); }
    void GetGateShortName(std::wstring& out, uint64_t index) const override
    {
        CTrackGates::GetGateShortName(out, index);
    }
    SLatLon& CopyCurrentPosition(SLatLon& out) const override
    {
        out = position_;
        return out;
    }
    bool GateLineAtPoint(SLatLon position, SSegment& out) const override { return GateLineAt(position, out); }
    bool GateLineAt(const SLatLon& position, SSegment& out) const override
    {
        return CTrackLaps::GateLineAt(position, out);
    }
    void ReverseDirection() override;
    std::wstring& SaveAsNewTkkFile(std::wstring& out, const std::wstring& folder, bool save) override;
    void SetGateGroupKind(uint32_t kind) override { CTrackGates::SetGateGroupKind(kind); }
    uint32_t GetGateGroupKind() const override { return CTrackGates::GetGateGroupKind(); }
    bool LoadKMLFile(const std::wstring& path, bool force, STrackDescription& description, bool recorded,
                     bool allFolders, std::wstring& message) override;
    void FillKmlTrackData(SKmlTrackData& record, const STrackGeoLocation* location) const override;
    void FillPlacement(STrackPlacement& record, const std::array<std::wstring, 3>* names) const override;
    bool IsSameTrack(const IAttributiPista* other, double& distance, double maxCentre, double maxNorthEast,
                     double maxSouthWest) const override;
    void GetKeyText(std::wstring& out) const override;
    bool SetWebSiteCheck(bool verdict, const std::wstring& text) override;
    bool IsLastGateNear(const IAttributiPista* other, double limit) const override;
    bool CheckPointNearTrack(const SLatLon& position, uint64_t index, std::wstring* message) const override
    {
        return CTrackChecks::CheckPointNearTrack(position, index, message);
    }

    // Attributes.
    void ResetCurrentPosition();
    // Empty for 0 and below; metres or kilometres, else feet or miles; single precision.
    std::wstring FormatLength(float metres) const;
    void UpdateLengthText();
    // The plane length of the selected lap and the standard length it suggests.
    void ComputeLength();
    // Computed once from type and length, then kept for the object's life.
    double GetTrackWidth();
    const std::wstring& GetLengthText() const { return lengthText_; }
    bool IsRecordedOutline() const { return recordedOutline_ != 0; }
    using CTrackLaps::LapEndIndex;
    using CTrackLaps::LapEndIndexSelected;
    using CTrackLaps::LapStartIndex;
    using CTrackLaps::LapStartIndexSelected;

    // Gates.
    void SetOpenCircuit(bool open);
    using CTrackGates::FindStartCandidate;

    // Checks.
    bool RunChecks();
    using CTrackChecks::CheckGateNearTrack;
    using CTrackChecks::CheckGatesNearOutline;
    bool CheckNewPosition(const SLatLon& centre, std::wstring& message) const;
    using CTrackChecks::GetMessages;
    using CTrackOutline::MinDistanceToOutline;

    // Laps, positions and plot.
    bool SplitLaps();
    using CTrackLaps::GetLapBoundaries;
    using CTrackLaps::NearestOutlinePoint;
    using CTrackLaps::NearestPlotSegment;
    using CTrackLaps::NearestPointOnLap;
    using CTrackLaps::SplitClosedLaps;
    using CTrackLaps::SplitOpenLaps;

    // Outlines.
    bool SetOutline(const std::vector<SLatLon>& points, double minLatitude, double maxLatitude, double minLongitude,
                    double maxLongitude, std::wstring& message);
    using CTrackLaps::ClearOutline;

    using CTrackOutline::IsPlaced;

protected:
    bool StepSelectedLap(bool forward);
    // The loaders of recorded positions (GPK, WLM, GPX): the file of that kind read through its
    // format's reader and installed as a point list is.
    bool LoadRecordedFile(const std::wstring& path, bool force, ETrackFileKind kind, std::wstring& message);

    std::unique_ptr<CFileTkk> file_;
    std::wstring longName_;
    std::wstring shortName_;
    std::wstring city_;
    std::wstring address_;
    std::wstring telephone_;
    std::wstring postalCode_;
    std::wstring webSite_;
    std::wstring comment_;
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
    uint8_t originalTrack_ = 0;
    uint8_t developerTrack_ = 0;
    uint8_t userTrack_ = 0;
    uint8_t outlineChanged_ = 0;
    uint8_t modified_ = 0;
    std::tm variantDate_{};
    double trackWidth_ = 0.0;
    std::wstring lastLoadedPath_;
    std::wstring initialTkkPath_;
    std::wstring positionMessage_;
    uint8_t recordedOutline_ = 0;
    uint8_t webSiteVerdict_ = 1;
    std::wstring webSiteText_;

    // The attached file's route points as degrees and metres, per object.
    std::vector<SLatLonPoint> tkkPoints_;
};

bool PackedDateToTm(PackedDate date, std::tm& out);
// The current UTC time packed; every field 0 when the time cannot be had.
void NowAsPackedDate(PackedDate& out);
void FormatDouble10(double value, std::wstring& out);
void FormatDouble11(double value, std::wstring& out);
