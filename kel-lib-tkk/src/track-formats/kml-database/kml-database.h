#pragma once
// A database of tracks kept in one KML file: Track folders filed under Continent > Nation >
// optional SubNation > optional TrackType folders, cluster members nested in the Track folder of
// their master or of another member. Every question is an XPath query over the document held in
// memory; the file is written only by Save and Close.
//
// Element names are matched without a namespace, as this database writes them: a KML file whose
// root declares a default namespace shows none of its tracks. Texts that come from track
// descriptions (names, applications, guids) enter a query only as bound variables, so no quote or
// other character in them can change what it selects.
#include "kel-lib-tkk/src/track-formats/kml-track-data.h"
#include "kel-lib-xml-wrapper/src/xml-handles.h"
#include "logging/log.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class IKMLFileDocument
{
public:
    // A new, still closed database for the file; the caller owns it.
    static IKMLFileDocument* createMe(const std::wstring& path);

    // Starts a new empty document (the file's tracks are dropped at the next Close) and files every
    // record under its TrackType folder.
    virtual void AddTracks(std::vector<SKmlTrackData>& records) = 0;
    // Frees the document without saving it.
    virtual ~IKMLFileDocument() = default;
    // The file's document, or a new empty one when the file is missing or forceNew is set. False
    // when the file does not parse or is not a KML document; the object is then closed. An open
    // document is freed first.
    virtual bool Open(bool readOnly, bool forceNew) = 0;
    // Saves unless read-only, then frees the document. Nothing on a closed object. A save that
    // fails leaves the file as it was and logs its cause at the error level.
    virtual void Close() = 0;
    // Files the track under its region folders with colour 1; nothing when its guid is present.
    virtual void AddTrack(SKmlTrackData& record) = 0;
    // Cluster members: smoothed, checked and renamed after their date, then nested in the Track
    // folder of their master (added first when missing) or of their anchor. An anchor chain that
    // comes back to a record already on it files that record as if it had no anchor.
    virtual void AddYellowClusterTrack(SKmlTrackData& member) = 0;
    virtual void AddFuchsiaClusterTrack(SKmlTrackData& member) = 0;
    virtual void AddRedClusterTrack(SKmlTrackData& member) = 0;
    // The track of the guid appended to the record (pass a fresh one); false for an empty guid or
    // one found nowhere.
    virtual bool ReadTrackByGuid(std::string guid, SKmlTrackData& record) = 0;
    // The region folder of that name anywhere in the document, made where missing; null when closed.
    virtual xmlNodePtr GetContinentFolder(const std::string& continent) = 0;
    virtual xmlNodePtr GetNationFolder(const std::string& continent, const std::string& nation) = 0;
    virtual xmlNodePtr GetSubNationFolder(const std::string& continent, const std::string& nation,
                                          const std::string& subNation) = 0;
    // Appends the document's guids, ascending and each once, after what the vector holds.
    virtual void GetGuids(std::vector<std::string>& guids) = 0;
    // Track folders of a cluster type at any depth.
    virtual uint32_t CountKelTracks() = 0;
    virtual uint32_t CountDuplicateTracks() = 0;
    virtual uint32_t CountNearbyTracks() = 0;
    virtual uint32_t CountNewTracks() = 0;
    // Names of all region folders of a level, inserted into the set.
    virtual void GetContinentNames(std::set<std::string>& names) = 0;
    virtual void GetNationNames(std::set<std::string>& names) = 0;
    virtual void GetSubNationNames(std::set<std::string>& names) = 0;
    // The Track folders of a cluster type, read; the vector is emptied first.
    virtual void GetDuplicateTracks(std::vector<SKmlTrackData>& tracks) = 0;
    virtual void GetNearbyTracks(std::vector<SKmlTrackData>& tracks) = 0;
    virtual void GetNewTracks(std::vector<SKmlTrackData>& tracks) = 0;
    virtual void GetKelTracks(std::vector<SKmlTrackData>& tracks) = 0;
    // The Duplicate members directly inside the Track folder of the guid.
    virtual uint32_t CountDuplicatesOfGuid(const std::string& guid) = 0;
    virtual void GetDuplicatesOfGuid(const std::string& guid, std::vector<SKmlTrackData>& tracks) = 0;
};

class KMLFileDocument : public IKMLFileDocument
{
public:
    explicit KMLFileDocument(const std::wstring& path);
    KMLFileDocument(const KMLFileDocument&) = delete;
    KMLFileDocument& operator=(const KMLFileDocument&) = delete;
    ~KMLFileDocument() override = default;

    void AddTracks(std::vector<SKmlTrackData>& records) override;
    bool Open(bool readOnly, bool forceNew) override;
    void Close() override;
    // Writes the file unless read-only and keeps the document open; a failure as Close's.
    void Save();
    void AddTrack(SKmlTrackData& record) override;
    void AddTrackInTypeFolder(SKmlTrackData& record);
    void AddYellowClusterTrack(SKmlTrackData& member) override;
    void AddFuchsiaClusterTrack(SKmlTrackData& member) override;
    void AddRedClusterTrack(SKmlTrackData& member) override;
    bool ReadTrackByGuid(std::string guid, SKmlTrackData& record) override;
    xmlNodePtr GetContinentFolder(const std::string& continent) override;
    xmlNodePtr GetNationFolder(const std::string& continent, const std::string& nation) override;
    xmlNodePtr GetSubNationFolder(const std::string& continent, const std::string& nation,
                                  const std::string& subNation) override;
    // The TrackType folder of that name directly inside the SubNation folder (or, for an empty
    // sub-nation, the Nation folder) of that name, made where missing.
    xmlNodePtr GetTrackTypeFolder(const std::string& continent, const std::string& nation, const std::string& subNation,
                                  const std::string& type);
    // The colour's style map under the Document element, written when missing.
    void EnsureColourStyle(int32_t colour);
    void GetGuids(std::vector<std::string>& guids) override;
    uint32_t CountKelTracks() override;
    uint32_t CountDuplicateTracks() override;
    uint32_t CountNearbyTracks() override;
    uint32_t CountNewTracks() override;
    void GetContinentNames(std::set<std::string>& names) override;
    void GetNationNames(std::set<std::string>& names) override;
    void GetSubNationNames(std::set<std::string>& names) override;
    void GetDuplicateTracks(std::vector<SKmlTrackData>& tracks) override;
    void GetNearbyTracks(std::vector<SKmlTrackData>& tracks) override;
    void GetNewTracks(std::vector<SKmlTrackData>& tracks) override;
    void GetKelTracks(std::vector<SKmlTrackData>& tracks) override;
    uint32_t CountDuplicatesOfGuid(const std::string& guid) override;
    void GetDuplicatesOfGuid(const std::string& guid, std::vector<SKmlTrackData>& tracks) override;

    // A value bound to a query as the variable $name.
    struct SQueryValue
    {
        const char* name;
        std::string value;
    };
    // The first node of the result in document order; null for none or without a document.
    xmlNodePtr EvalFirstNode(const char* query, const std::vector<SQueryValue>& values = {});
    // A number result truncated to a uint32; 0 for anything else.
    uint32_t EvalCount(const char* query, const std::vector<SQueryValue>& values = {});
    // The text of every node of the result inserted into the set.
    void CollectNodeTexts(const char* query, std::set<std::string>& texts);

private:
    xml::XPathObject Evaluate(const char* query, const std::vector<SQueryValue>& values);
    void Free();
    // Replaces the file by the document; false, with the cause logged at the error level, when it
    // could not (the file is then as it was).
    bool WriteFile(const klog::Site& site);
    xmlNodePtr TrackFolderOf(const std::string& guid);
    xmlNodePtr RegionFolderOf(const SKmlTrackData& record);
    void FileTrack(SKmlTrackData& record, xmlNodePtr folder);
    void ReadTracks(const char* query, const std::vector<SQueryValue>& values, std::vector<SKmlTrackData>& tracks);
    void PrepareClusterMember(SKmlTrackData& member);
    void PlaceClusterMember(SKmlTrackData& member, xmlNodePtr folder, int32_t colour);
    // The fuchsia and red adders, which nest a member in its anchor's folder.
    void AddAnchoredClusterTrack(SKmlTrackData& member, bool red);
    // The steps before a member is placed; the folder it goes into when it has no anchor, where
    // that is chosen before the anchors are filed.
    xmlNodePtr PrepareAnchoredMember(SKmlTrackData& member, bool red);

    std::wstring path_;
    xml::Doc doc_;
    xmlNodePtr document_ = nullptr;
    xml::XPathContext context_;
    bool readOnly_ = false;
};

// The name a cluster member takes: its long name cut before the first '-' and then before its
// last blank, followed by " - " and the year-month-day of the date in its guid's key.
std::string KmlClusterMemberName(const std::string& guid, const std::string& longName);
