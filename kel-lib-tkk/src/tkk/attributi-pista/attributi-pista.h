/*
 * Presents one track through an abstract interface and one class that implements it by passing
 * calls to its parts. A call that a single part can answer is forwarded inline; one that needs
 * several parts, or must be followed by checks, a new length or the modified mark, is put together
 * in the source file or in the edits part. Values that live in one part and are needed by another,
 * such as the track width and length, travel as arguments. A caller makes the object with
 * createMe, loads or edits the track, and hands the result on through the save and fill methods.
 */
#pragma once
// The working object of one track while it is imported, edited and written back, and the face of
// its parts, to which it forwards: the names, codes and length (track-identity.h), the outline and
// its plot (track-outline.h), the laps (track-laps.h), the gates (track-gates.h) and their checks
// (track-checks.h), the edits over several of them (track-edits.h), the loaders
// (track-file-loaders.h), the writers (track-output.h) and the TKK track file it may own
// (track-file.h), from which the loaders read and into which the writers write.
#include "kel-lib-funzioni/src/geodesy.h"
#include "kel-lib-tkk/src/tkk/attributi-pista/track-checks.h"
#include "kel-lib-tkk/src/tkk/attributi-pista/track-edits.h"
#include "kel-lib-tkk/src/tkk/attributi-pista/track-file-loaders.h"
#include "kel-lib-tkk/src/tkk/attributi-pista/track-file.h"
#include "kel-lib-tkk/src/tkk/attributi-pista/track-identity.h"
#include "kel-lib-tkk/src/tkk/attributi-pista/track-output.h"
#include "kel-lib-tkk/src/track-formats/kml-track-data.h"
#include "kel-lib-tkk/src/track-formats/tkk-records.h"
#include "kel-lib-tkk/src/track-formats/track-description.h"
#include "kel-lib-tkk/src/track-formats/track-keys.h"
#include "kel-lib-util-func/src/geometry/geometry-utilities/geometry-types.h"
#include "kel-lib-util-func/src/geometry/geometry-utilities/projection.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

class CFileTkk;

// The operations of a track attributes object, in the order of its virtual table.
class IAttributiPista
{
public:
    // The caller owns the object and deletes it through the destructor.
    static IAttributiPista* createMe(bool metricUnits, const std::wstring& initialTkkPath,
                                     const std::wstring& initialName);

    // Callers reach the methods by their slot in the virtual table, so a method inserted, moved or
    // removed here shifts those after it, and code built against the former order would call the
    // wrong one. Users of this header have to be rebuilt after such a change.
    virtual ~IAttributiPista() = default;
    // Drops the current track and its attached file, then starts again from the initial TKK file
    // if a path was given, or else from a blank track placed at the last one's extent. A pointer
    // taken from GetTkkFile before must not be used afterwards.
    virtual void Reset() = 0;
    virtual void SetLongName(const std::wstring& text) = 0;
    // This reference and those of the other text getters lead into the track and are no copies:
    // they end with the object, and a later edit or load can change what they show.
    virtual const std::wstring& GetLongName() const = 0;
    // The checks run once the new name is in place, and the result is theirs: it does not tell
    // whether the text was accepted.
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
    // The other track is read through this interface into a zeroed header and an empty list, which
    // then go through SetZots as if the caller had passed them. What the other track does not fill
    // in therefore arrives as zero or empty.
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
    // When the type changes, the circuit also becomes open or closed to suit it, and a recorded
    // outline is split into laps again. The standard length is fitted and the track marked
    // modified even when the type stays the same.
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
    // Returns how many gates remain, whether or not one was removed: with three gates, an accepted
    // index gives 2 and a refused one 3. A caller that must know the outcome compares the count
    // with the one before.
    virtual uint64_t DeleteGate(uint64_t index) = 0;
    virtual bool IsLapSelected() const = 0;
    virtual uint64_t GetSelectedLap() const = 0;
    virtual void SelectLap(uint64_t lap) = 0;
    virtual void KeepSelectedLap() = 0;
    virtual bool IsModified() const = 0;
    virtual bool AreChecksPassed() const = 0;
    virtual const std::wstring& GetInitialTkkPath() const = 0;
    virtual float GetPlotAngle() const = 0;
    // Returns the angle that was set before, not the new one, so a caller can put it back. The
    // track is marked modified only if the outline part reports a change, whereas RotatePlot marks
    // it on every call.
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
    // True says that the position moved, not that the checks passed; those run after the move, and
    // GetFirstMessage tells what they found.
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
    // Gives back out holding the path written, or empty text when the save failed; the track then
    // still counts as modified.
    virtual std::wstring& SaveTkkFile(std::wstring& out, const std::wstring& folder) = 0;
    // The track keeps the ownership, so the caller must not delete the object. The pointer holds
    // until the file is detached or replaced, which Reset and SaveAsNewTkkFile can do.
    virtual CFileTkk* GetTkkFile() const = 0;
    virtual void GetGateShortName(std::wstring& out, uint64_t index) const = 0;
    virtual SLatLon& CopyCurrentPosition(SLatLon& out) const = 0;
    virtual bool GateLineAtPoint(SLatLon position, SSegment& out) const = 0;
    virtual bool GateLineAt(const SLatLon& position, SSegment& out) const = 0;
    virtual void ReverseDirection() = 0;
    // With save true a new variant key is made even where the attached file is kept; a file object
    // newly made gets one whatever save says.
    virtual std::wstring& SaveAsNewTkkFile(std::wstring& out, const std::wstring& folder, bool save) = 0;
    // The writers store the kind in a single byte, so it has to lie from 0 to 255: 256 would be
    // written as 0.
    virtual void SetGateGroupKind(uint32_t kind) = 0;
    virtual uint32_t GetGateGroupKind() const = 0;
    virtual bool LoadKMLFile(const std::wstring& path, bool force, STrackDescription& description, bool recorded,
                             bool allFolders, std::wstring& message) = 0;
    // With a location, its nation and region are used, while its address, postal code and city
    // stand in for the track's own only where those are empty. With null the track's own names are
    // used and the continent is looked up from the nation. An empty short name is written as
    // no_short_name.
    virtual void FillKmlTrackData(SKmlTrackData& record, const STrackGeoLocation* location) const = 0;
    // The array holds continent, nation and region in that order; with null the track's own nation
    // and region are used and the continent is looked up from the nation.
    virtual void FillPlacement(STrackPlacement& record, const std::array<std::wstring, 3>* names) const = 0;
    // Equal key texts settle it, with distance left at DBL_MAX. Otherwise the centres and both
    // corners of the extents must lie within their limits, and the other length divided by this
    // one between 0.9 and 1.1: 1080 against 1000 gives 1.08 and can match, 1150 gives 1.15 and
    // cannot. A track without an attached file matches nothing.
    virtual bool IsSameTrack(const IAttributiPista* other, double& distance, double maxCentre, double maxNorthEast,
                             double maxSouthWest) const = 0;
    virtual void GetKeyText(std::wstring& out) const = 0;
    virtual bool SetWebSiteCheck(bool verdict, const std::wstring& text) = 0;
    // False if either track has no gates; a distance equal to the limit still counts as near.
    virtual bool IsLastGateNear(const IAttributiPista* other, double limit) const = 0;
    virtual bool CheckPointNearTrack(const SLatLon& position, uint64_t index, std::wstring* message) const = 0;
};

// A new method belongs in the part that holds its data, with a short forward here. Where parts
// have to change together, it is written out in the source file, so that the modified mark, the
// messages and the length are brought up to date with the edit and do not describe the state
// before it.
class CAttributiPista : public IAttributiPista
{
public:
    // Both constants are taken from the parts that define them, so the values cannot drift apart.
    static constexpr size_t kMaxGates = CTrackGates::kMaxGates;
    static constexpr uint64_t kNoLap = CTrackLaps::kNoLap;

    // Runs Reset, and with it the load of the initial file, before it returns. The shared
    // information on the last track is read there, so GetTrackLastInfo must already be able to
    // give it.
    CAttributiPista(bool metricUnits, const std::wstring& initialTkkPath, const std::wstring& initialName);
    ~CAttributiPista() override;
    // The parts hold references to one another, so the parts of a copied object would go on
    // working on those of the original.
    CAttributiPista(const CAttributiPista&) = delete;
    CAttributiPista& operator=(const CAttributiPista&) = delete;

    void Reset() override;
    void SetLongName(const std::wstring& text) override { identity_.SetLongName(text); }
    const std::wstring& GetLongName() const override { return identity_.GetLongName(); }
    bool SetShortName(const std::wstring& text) override;
    const std::wstring& GetShortName() const override { return identity_.GetShortName(); }
    void GetShortNameWithRegion(std::wstring& out) const override { identity_.GetShortNameWithRegion(out); }
    void SetCity(const std::wstring& text) override { identity_.SetCity(text); }
    const std::wstring& GetCity() const override { return identity_.GetCity(); }
    void SetAddress(const std::wstring& text) override { identity_.SetAddress(text); }
    const std::wstring& GetAddress() const override { return identity_.GetAddress(); }
    void SetTelephone(const std::wstring& text) override { identity_.SetTelephone(text); }
    const std::wstring& GetTelephone() const override { return identity_.GetTelephone(); }
    void SetPostalCode(const std::wstring& text) override { identity_.SetPostalCode(text); }
    const std::wstring& GetPostalCode() const override { return identity_.GetPostalCode(); }
    void SetWebSite(const std::wstring& text) override { identity_.SetWebSite(text); }
    const std::wstring& GetWebSite() const override { return identity_.GetWebSite(); }
    void SetComment(const std::wstring& text) override { identity_.SetComment(text); }
    const std::wstring& GetComment() const override { return identity_.GetComment(); }
    bool GetZotsHeader(SZotsHeader& out) const override { return identity_.GetZotsHeader(out); }
    bool GetZotsItems(std::vector<SZotsItem>& out) const override { return identity_.GetZotsItems(out); }
    bool CopyZotsFrom(const IAttributiPista& other) override;
    bool SetZots(const SZotsHeader& header, const std::vector<SZotsItem>& items) override
    {
        return identity_.SetZots(header, items);
    }
    bool GetDragLine(SDragLine& out) const override { return identity_.GetDragLine(out); }
    bool SetDragLine(const SDragLine& line) override { return identity_.SetDragLine(line); }
    void SetLogoPath(const std::wstring& path) override { identity_.SetLogoPath(path); }
    const std::wstring& GetLogoPath() override
    {
        // A logo that was read with the track is written out first, so that the path handed back
        // names a file on disk; this is why the getter is not const.
        file_.WriteLogoFile();
        return identity_.GetLogoPath();
    }
    void ClearLogoPath() override { identity_.ClearLogoPath(); }
    float GetTrackLength() const override { return identity_.GetTrackLength(); }
    uint32_t GetStandardLength() const override { return identity_.GetStandardLength(); }
    std::wstring& SetMetricUnits(std::wstring& out, bool metric) override
    {
        return identity_.SetMetricUnits(out, metric);
    }
    bool IsCustomLength() const override { return identity_.IsCustomLength(); }
    void SetStandardLength(uint32_t code) override { identity_.SetStandardLength(code); }
    bool HasOutline() const override { return outline_.HasOutline(); }
    const std::wstring& GetTrackTypeName() const override { return identity_.GetTrackTypeName(); }
    uint32_t GetTrackType() const override { return identity_.GetTrackType(); }
    void SetTrackType(uint32_t code) override;
    const std::wstring& GetSurfaceName() const override { return identity_.GetSurfaceName(); }
    uint32_t GetSurface() const override { return identity_.GetSurface(); }
    void SetSurface(uint32_t code) override { identity_.SetSurface(code); }
    const std::wstring& GetNationCode() const override { return identity_.GetNationCode(); }
    const std::wstring& GetSubNationCode() const override { return identity_.GetSubNationCode(); }
    const std::wstring& GetRegionName() const override { return identity_.GetRegionName(); }
    const std::wstring& GetNationName() const override { return identity_.GetNationName(); }
    // An empty sub-nation code goes with the nation, so a region of the former nation is not
    // passed on, and the checks run as they do for the pair.
    bool SetNation(const std::wstring& code) override { return SetNationAndSubNation(code, std::wstring()); }
    bool SetNationAndSubNation(const std::wstring& code, const std::wstring& subCode) override;
    uint64_t GetTkkFileSize() const override { return file_.GetFileSize(); }
    TrackKey GetVariantKey() const override { return file_.GetVariantKey(); }
    bool IsOriginalTrack() const override { return identity_.IsOriginalTrack(); }
    bool IsDevTrack() const override { return identity_.IsDevTrack(); }
    bool IsUserTrack() const override { return identity_.IsUserTrack(); }
    bool IsOutlineChanged() const override { return identity_.IsOutlineChanged(); }
    bool IsExtentFromGates() const override { return gates_.IsExtentFromGates(); }
    const std::tm& GetDate() const override { return identity_.GetDate(); }
    uint64_t DeleteGate(uint64_t index) override;
    bool IsLapSelected() const override { return laps_.IsLapSelected(); }
    uint64_t GetSelectedLap() const override { return laps_.GetSelectedLap(); }
    void SelectLap(uint64_t lap) override;
    void KeepSelectedLap() override { gates_.KeepSelectedLap(); }
    bool IsModified() const override { return identity_.IsModified(); }
    // No check runs here: an empty message list, as the last run left it, counts as passed.
    bool AreChecksPassed() const override { return checks_.GetMessages().empty(); }
    const std::wstring& GetInitialTkkPath() const override { return initialTkkPath_; }
    float GetPlotAngle() const override { return outline_.GetPlotAngle(); }
    float SetPlotAngle(float angle) override;
    float RotatePlot(bool counterClockwise) override;
    bool IsGateNearTrack(uint64_t index) const override { return checks_.IsGateNearTrack(index); }
    const std::wstring& GetFirstMessage() const override { return checks_.GetFirstMessage(); }
    bool IsOpenCircuit() const override { return outline_.IsOpenCircuit(); }
    const SLatLon& GetOrigin() const override { return outline_.GetOrigin(); }
    const std::vector<SLatLon>& GetOutline() const override { return outline_.GetOutline(); }
    const std::vector<SLatLonPoint>& GetTkkPoints() override { return file_.GetPoints(); }
    void GetLocalOutlineCopy(std::vector<SPto>& out) const override { outline_.GetLocalOutlineCopy(out); }
    const Route& GetLocalOutline() const override { return outline_.GetLocalOutline(); }
    std::vector<SLatLon>& GetLapBoundaryPoints(std::vector<SLatLon>& out) const override
    {
        return laps_.GetLapBoundaryPoints(out);
    }
    const std::vector<SLatLon>& GetGates() const override { return gates_.GetGates(); }
    void GetGateLines(std::vector<SSegment>& out) override;
    const std::vector<SSegment>& GetAnchorGates(uint64_t count) override
    {
        // The width belongs to the identity, to which the gates part holds no reference, so it is
        // handed over at each call.
        return gates_.GetAnchorGates(count, identity_.GetTrackWidth());
    }
    void GetAnchorGatePoints(uint64_t count, std::vector<std::vector<SLatLon>>& out) override
    {
        gates_.GetAnchorGatePoints(count, identity_.GetTrackWidth(), out);
    }
    const std::vector<double>& GetRouteDistances() override
    {
        // The outline part has no access to the track length, so the current one goes along with
        // this call and with the two distance lookups below; a changed length counts from the next
        // call.
        return outline_.GetRouteDistances(identity_.GetTrackLength());
    }
    SSegment& MakeGateAt(SSegment& out, const SPto& point, double width) const override
    {
        return gates_.MakeGateAt(out, point, width);
    }
    double RouteDistanceOf(const SPto& point) override
    {
        return outline_.RouteDistanceOf(point, identity_.GetTrackLength());
    }
    SPto& PointAtDistance(SPto& out, double distance) override
    {
        return outline_.PointAtDistance(out, distance, identity_.GetTrackLength());
    }
    void GetLapPoints(uint64_t lap, std::vector<SLatLon>& out) const override
    {
        // The laps are built before the gates and hold no reference to them, so the gates go in as
        // an argument.
        laps_.GetLapPoints(lap, gates_.GetGates(), out);
    }
    void MapToPlot(int32_t top, int32_t bottom, int32_t left, int32_t right, STrackPlot& plot) const override
    {
        outline_.MapToPlot(top, bottom, left, right, gates_.GetGates(), plot);
    }
    bool SetPositionFromPlot(int32_t x, int32_t y, const STrackPlot& plot) override;
    void GetGateName(std::wstring& out, uint64_t index) const override { gates_.GetGateName(out, index); }
    bool SetPositionNear(double latitude, double longitude, double& distance) override;
    bool SelectPreviousLap() override { return StepSelectedLap(false); }
    bool SelectNextLap() override { return StepSelectedLap(true); }
    void GetCurrentPosition(double& latitude, double& longitude) const override
    {
        outline_.GetCurrentPosition(latitude, longitude);
    }
    int32_t SetGateAtCurrentPosition(uint64_t index) override { return edits_.SetGateAtCurrentPosition(index); }
    int32_t SetGate(uint64_t index, double latitude, double longitude, bool runChecks) override
    {
        return edits_.SetGate(index, latitude, longitude, runChecks);
    }
    bool AddGate(uint64_t index, double latitude, double longitude) override
    {
        return edits_.AddGate(index, latitude, longitude);
    }
    const double& GetMinLatitude() const override { return outline_.GetMinLatitude(); }
    const double& GetMinLongitude() const override { return outline_.GetMinLongitude(); }
    const double& GetMaxLatitude() const override { return outline_.GetMaxLatitude(); }
    const double& GetMaxLongitude() const override { return outline_.GetMaxLongitude(); }
    bool LoadKMBFile(const std::wstring& path, bool force, std::wstring& message) override
    {
        return loaders_.LoadKMBFile(path, force, message);
    }
    bool LoadTKKFile(const std::wstring& path, bool force) override { return loaders_.LoadTKKFile(path, force); }
    bool LoadGPKFile(const std::wstring& path, bool force, std::wstring& message) override
    {
        return loaders_.LoadGPKFile(path, force, message);
    }
    bool LoadWLMFile(const std::wstring& path, bool force, std::wstring& message) override
    {
        return loaders_.LoadWLMFile(path, force, message);
    }
    bool LoadGPXFile(const std::wstring& path, bool force, std::wstring& message) override
    {
        return loaders_.LoadGPXFile(path, force, message);
    }
    bool SetOutlinePoints(const std::vector<SLatLon>& points, bool force, std::wstring& message) override
    {
        return loaders_.SetOutlinePoints(points, force, message);
    }
    std::wstring& SaveTkkFile(std::wstring& out, const std::wstring& folder) override
    {
        return output_.SaveTkkFile(out, folder);
    }
    CFileTkk* GetTkkFile() const override { return file_.Get(); }
    void GetGateShortName(std::wstring& out, uint64_t index) const override { gates_.GetGateShortName(out, index); }
    SLatLon& CopyCurrentPosition(SLatLon& out) const override
    {
        out = outline_.GetPosition();
        return out;
    }
    // Takes the position by value but gives the same answer as GateLineAt; both exist because each
    // has its own slot in the virtual table.
    bool GateLineAtPoint(SLatLon position, SSegment& out) const override { return GateLineAt(position, out); }
    bool GateLineAt(const SLatLon& position, SSegment& out) const override { return laps_.GateLineAt(position, out); }
    void ReverseDirection() override { loaders_.ReverseDirection(); }
    std::wstring& SaveAsNewTkkFile(std::wstring& out, const std::wstring& folder, bool save) override
    {
        return output_.SaveAsNewTkkFile(out, folder, save);
    }
    void SetGateGroupKind(uint32_t kind) override { gates_.SetGateGroupKind(kind); }
    uint32_t GetGateGroupKind() const override { return gates_.GetGateGroupKind(); }
    bool LoadKMLFile(const std::wstring& path, bool force, STrackDescription& description, bool recorded,
                     bool allFolders, std::wstring& message) override
    {
        return loaders_.LoadKMLFile(path, force, description, recorded, allFolders, message);
    }
    void FillKmlTrackData(SKmlTrackData& record, const STrackGeoLocation* location) const override
    {
        output_.FillKmlTrackData(record, location);
    }
    void FillPlacement(STrackPlacement& record, const std::array<std::wstring, 3>* names) const override
    {
        output_.FillPlacement(record, names);
    }
    bool IsSameTrack(const IAttributiPista* other, double& distance, double maxCentre, double maxNorthEast,
                     double maxSouthWest) const override;
    void GetKeyText(std::wstring& out) const override { file_.GetKeyText(out); }
    bool SetWebSiteCheck(bool verdict, const std::wstring& text) override;
    bool IsLastGateNear(const IAttributiPista* other, double limit) const override
    {
        // The null test has to come first, as the right side reads the other track's gates. They
        // are read through the interface, so any implementation will do, whereas IsSameTrack needs
        // another CAttributiPista.
        return other != nullptr && gates_.IsLastGateNear(other->GetGates(), limit);
    }
    bool CheckPointNearTrack(const SLatLon& position, uint64_t index, std::wstring* message) const override
    {
        return checks_.CheckPointNearTrack(position, index, message);
    }

    // Attributes.
    void ResetCurrentPosition();
    std::wstring FormatLength(float metres) const { return identity_.FormatLength(metres); }
    void UpdateLengthText() { identity_.UpdateLengthText(); }
    void ComputeLength() { edits_.ComputeLength(); }
    double GetTrackWidth() { return identity_.GetTrackWidth(); }
    const std::wstring& GetLengthText() const { return identity_.GetLengthText(); }
    bool IsRecordedOutline() const { return outline_.IsRecorded(); }
    // Both indices are inclusive: the writer copies outline points from the start up to and
    // including the end, so 10 and 14 give five points. It also stops at the end of the outline,
    // so an end index beyond it adds nothing.
    uint64_t LapStartIndex() const { return laps_.LapStartIndex(); }
    uint64_t LapEndIndex() const { return laps_.LapEndIndex(); }
    uint64_t LapStartIndexSelected() const { return laps_.LapStartIndexSelected(); }
    uint64_t LapEndIndexSelected() const { return laps_.LapEndIndexSelected(); }

    // Gates.
    void SetOpenCircuit(bool open);
    bool FindStartCandidate(SLatLon& out) const { return gates_.FindStartCandidate(out); }

    // Checks.
    bool RunChecks() { return edits_.RunChecks(); }
    bool CheckGateNearTrack(uint64_t index, std::wstring* message) const
    {
        return checks_.CheckGateNearTrack(index, message);
    }
    bool CheckGatesNearOutline(std::wstring& text) const { return checks_.CheckGatesNearOutline(text); }
    bool CheckNewPosition(const SLatLon& centre, std::wstring& message) const
    {
        return checks_.CheckNewPosition(centre, identity_, message);
    }
    const std::vector<std::wstring>& GetMessages() const { return checks_.GetMessages(); }
    double MinDistanceToOutline(const SLatLon& position) const { return outline_.MinDistanceToOutline(position); }

    // Laps, positions and plot.
    bool SplitLaps() { return edits_.SplitLaps(); }
    const std::vector<uint64_t>& GetLapBoundaries() const { return laps_.GetLapBoundaries(); }
    double NearestOutlinePoint(double latitude, double longitude, SLatLon& out) const
    {
        return laps_.NearestOutlinePoint(latitude, longitude, out);
    }
    double NearestPlotSegment(uint64_t& i, uint64_t& j, double& fraction, const STrackPlot& plot, double x,
                              double y) const
    {
        return laps_.NearestPlotSegment(i, j, fraction, plot, x, y);
    }
    double NearestPointOnLap(double latitude, double longitude, SPto& foot) const
    {
        return laps_.NearestPointOnLap(latitude, longitude, foot);
    }
    uint64_t SplitClosedLaps(const SLatLon& position) { return laps_.SplitClosedLaps(position); }
    uint64_t SplitOpenLaps(const SLatLon& start, const SLatLon& finish) { return laps_.SplitOpenLaps(start, finish); }

    // Outlines.
    bool SetOutline(const std::vector<SLatLon>& points, double minLatitude, double maxLatitude, double minLongitude,
                    double maxLongitude, std::wstring& message)
    {
        // The limits go as a latitude pair and then a longitude pair, while ResetGates takes both
        // minimums first. All four are doubles, so the compiler would not notice a swap.
        return loaders_.SetOutline(points, minLatitude, maxLatitude, minLongitude, maxLongitude, message);
    }
    // Goes through the laps part, which reaches the outline too: clearing the outline alone would
    // leave lap boundaries that point at outline points no longer there.
    void ClearOutline() { laps_.ClearOutline(); }

    static bool IsPlaced(const SLatLon& gate) { return CTrackOutline::IsPlaced(gate); }

protected:
    // Shared by SelectPreviousLap and SelectNextLap. False means that the step was refused and
    // nothing else was done; true can also come with the selection unmoved.
    bool StepSelectedLap(bool forward);

    // The parts, each over the ones it takes by reference; the file first, which several read.
    CTrackFile file_;
    CTrackIdentity identity_;
    CTrackOutline outline_;
    // Members are built from top to bottom and destroyed in the reverse order, so a part may take
    // only parts declared above it; moving a line could hand out a reference to a part not yet
    // built.
    CTrackLaps laps_{outline_};
    CTrackGates gates_{outline_, laps_};
    CTrackChecks checks_{outline_, gates_};
    CTrackEdits edits_{identity_, outline_, laps_, gates_, checks_, file_};
    CTrackFileLoaders loaders_{identity_, outline_, laps_, gates_, checks_, edits_, file_};
    // The writers are not given the checks, so a save goes ahead whatever the messages say; a
    // caller that minds asks AreChecksPassed first.
    CTrackOutput output_{identity_, outline_, laps_, gates_, file_};

private:
    // Kept for each later Reset, which loads it again; empty means that there is no initial file.
    // Though declared last it is ready in time, as Reset runs in the constructor's body, after the
    // members are built.
    std::wstring initialTkkPath_;
};

// The result is true for any date, so a caller that doubts the date has to judge the fields
// itself.
bool PackedDateToTm(PackedDate date, std::tm& out);
// The current UTC time packed; every field 0 when the time cannot be had.
void NowAsPackedDate(PackedDate& out);
void FormatDouble10(double value, std::wstring& out);
// Keeps one significant digit more than FormatDouble10: 123.45678901 stays whole here and becomes
// 123.456789 there.
void FormatDouble11(double value, std::wstring& out);
