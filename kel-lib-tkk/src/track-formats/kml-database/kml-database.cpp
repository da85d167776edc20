/*
 * Keeps a KML file as a database of tracks, held in memory as an XML tree. Open reads the file or
 * starts a new document, the adders and readers work on the tree, and only Save and Close write it
 * back. Lookups go through Evaluate, which answers nothing while no document is open; a track is
 * recognised by the guid in its XML_DESCRIPTION. The region getters return an existing folder or
 * make it together with its missing parents. The cluster adders see to a record's master and
 * anchor first, because the record is written inside the folder of one of them if it has either.
 */
#include "kel-lib-tkk/src/track-formats/kml-database/kml-database.h"

#include "kel-lib-tkk/src/track-formats/kml-document.h"
#include "kel-lib-tkk/src/track-formats/kml-track-folder.h"
#include "kel-lib-tkk/src/track-formats/kml/parser-kml.h"
#include "kel-lib-tkk/src/track-formats/route-checks.h"
#include "kel-lib-tkk/src/track-formats/track-keys.h"
#include "kel-lib-tkk/src/track-formats/xml-reading.h"
#include "kel-lib-util-func/src/files/filesystem.h"
#include "kel-lib-util-func/src/geometry/geometry-utilities/projection.h"
#include "kel-lib-util-func/src/geometry/geometry-utilities/route-simplify.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "logging/log.h"
#include "platform/fs.h"

#include <libxml/xpathInternals.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Only the first match counts; the parentheses keep it the first XML_DESCRIPTION in document
// order rather than the first of their parents.
constexpr const char* kTrackFolderOfGuid = "(//XML_DESCRIPTION[guid=$guid])[1]/..";
constexpr const char* kFolderWithGuidInDescription = "(//description[contains(., $guid)])[1]/..";
// Names without a prefix match only elements in no namespace in XPath 1.0, so these queries need a
// tree whose elements carry none.
constexpr const char* kContinentFolder = "//Folder[FolderType='Continent' and name=$name]";
constexpr const char* kNationFolder = "//Folder[FolderType='Nation' and name=$name]";
constexpr const char* kSubNationFolder = "//Folder[FolderType='SubNation' and name=$name]";
constexpr const char* kTypeFolderInSubNation =
    "//Folder[FolderType='SubNation' and name=$region]/Folder[FolderType='TrackType' and name=$name]";
constexpr const char* kTypeFolderInNation =
    "//Folder[FolderType='Nation' and name=$region]/Folder[FolderType='TrackType' and name=$name]";
constexpr const char* kColourStyleMap = "/kml/Document/StyleMap[@id=$id]";
// Only direct children of the folder with the guid are taken. The counting query below must select
// the same folders, or count and list would disagree.
constexpr const char* kDuplicatesOfGuid =
    "//XML_DESCRIPTION[guid=$guid]/../Folder[FolderType='Track' and ClusterType='Duplicate']";
constexpr const char* kCountDuplicatesOfGuid =
    "count(//XML_DESCRIPTION[guid=$guid]/../Folder[FolderType='Track' and ClusterType='Duplicate'])";

constexpr const char* kUnknownRegion = "UNKNOWN";
constexpr double kClusterMinPointDistance = 1.0;
constexpr double kClusterMaxTurnAngle = 10.0;

std::string OrUnknown(std::string text) { return text.empty() ? std::string(kUnknownRegion) : text; }

// The smoothed route is the route simplified in the plane around the track's centre.
void SmoothRoute(SKmlTrackData& track)
{
    const SKmlPoint* centre = KmlBoxCentre(track);
    const SLatLon origin{centre->latitude, centre->longitude};
    Route local;
    // Simplifying in degrees would distort distances, since a degree of longitude shrinks towards
    // the poles. The same origin must serve both ways, or the route would come back shifted;
    // track.route itself is left as it was.
    ProjectPointRecordsToLocal(origin, KmlPointsToPointRecords(track.route), local);
    Route simplified;
    IGeometryUtilities::SimplifyRoute(local, simplified);
    std::vector<SLatLonPoint> back;
    UnprojectLocalToPointRecords(origin, simplified, back);
    track.checks.smoothedRoute = PointRecordsToKmlPoints(back);
}

// Folder names are written as XML content, so the text a folder holds is its name with the
// references in it resolved ("R&amp;D" holds "R&D"); a lookup that compared the name itself would
// never find that folder and make another one for every track.
std::string FolderNameText(const std::string& name) { return xml::ContentText(name); }

void NameClusterMember(SKmlTrackData& member)
{
    member.description.nome_lungo = Utf8ToWString(KmlClusterMemberName(KmlGuidUtf8(member), KmlLongNameUtf8(member)));
}
} // namespace

std::string KmlClusterMemberName(const std::string& guid, const std::string& longName)
{
    // The decoder reads eight characters whatever the guid's length; a shorter guid ends at the
    // zeros, which no digit is.
    char digits[9] = {};
    std::copy_n(guid.begin(), std::min<size_t>(guid.size(), 8), digits);
    uint64_t key = 0;
    DecodeBase36Key(digits, key);

    // Cuts at the first '-' and then at the last blank before it: "Monte Rosa 12-03" becomes
    // "Monte Rosa 12" and then "Monte Rosa". A long name without '-' still loses its last word.
    // Applied to its own result, the function gives the same name again.
    std::string name = longName.substr(0, longName.find('-'));
    if (const size_t blank = name.rfind(' '); blank != std::string::npos)
        name.resize(blank);
    // Year, month and day sit in neighbouring fields of 5, 4 and 5 bits: values 5, 2 and 4 give
    // "2020-3-5", without leading zeros, and a key of 0 gives "2015-1-1".
    return name + " - " + std::to_string(((key >> 34) & 31) + 2015) + "-" + std::to_string(((key >> 30) & 15) + 1) +
           "-" + std::to_string(((key >> 25) & 31) + 1);
}

IKMLFileDocument* IKMLFileDocument::createMe(const std::wstring& path) { return new KMLFileDocument(path); }

KMLFileDocument::KMLFileDocument(const std::wstring& path) : path_(path) {}

void KMLFileDocument::Free()
{
    // The context refers to the document, so it goes first; document_ is a node of the tree and is
    // only forgotten here, since doc_ frees it.
    context_.reset();
    document_ = nullptr;
    doc_.reset();
}

// Opening again drops whatever an earlier Open left unsaved. True means that doc_, document_ and
// context_ are all set; after false all three are empty.
bool KMLFileDocument::Open(bool readOnly, bool forceNew)
{
    // A context left from an earlier document would answer about that one.
    Free();
    readOnly_ = readOnly;
    xmlCheckVersion(20708);
    const klog::Site site("KMLFileDocument::Open");
    // A new document exists only in memory until Save or Close; with forceNew an existing file
    // stays as it was until then, and with readOnly neither of them writes.
    if (forceNew || !IFileSystem::FileExists(path_))
    {
        SKmlNewDocument fresh = NewKmlDocument("");
        doc_ = std::move(fresh.doc);
        document_ = fresh.document;
    }
    else
    {
        xmlNodePtr root = nullptr;
        if (!OpenXmlDocument(path_, "kml", site, doc_, root))
        {
            Free();
            return false;
        }
        document_ = xmlFirstElementChild(root);
        if (document_ == nullptr)
            LogMessage(klog::kTkk, klog::kError, site, L"Document element missing in %s", path_.c_str());
    }
    if (document_ != nullptr)
        context_.reset(xmlXPathNewContext(doc_.get()));
    if (context_ == nullptr)
    {
        Free();
        return false;
    }
    return true;
}

bool KMLFileDocument::WriteFile(const klog::Site& site)
{
    // The file is replaced whole or not at all: a failed save leaves the database that was there.
    const xml::DocumentText text = xml::DumpIndented(doc_.get(), "UTF-8");
    if (text.size == 0)
    {
        LogMessage(klog::kTkk, klog::kError, site, L"Can't save %s: the document could not be written out",
                   path_.c_str());
        return false;
    }
    std::wstring failure;
    if (xml::WriteDocumentText(text, platform::fs::ToSystemPath(path_), &failure))
        return true;
    LogMessage(klog::kTkk, klog::kError, site, L"Can't save %s: %s", path_.c_str(), failure.c_str());
    return false;
}

void KMLFileDocument::Close()
{
    // The object closes whether or not the save succeeded; a failure is logged.
    if (!readOnly_ && doc_ != nullptr)
        WriteFile("KMLFileDocument::Close");
    Free();
}

void KMLFileDocument::Save()
{
    if (!readOnly_ && doc_ != nullptr)
        WriteFile("KMLFileDocument::Save");
}

// Binding the values as XPath variables keeps quotes in a name from changing the query. Without an
// open document the result is null, which the callers treat as no match.
xml::XPathObject KMLFileDocument::Evaluate(const char* query, const std::vector<SQueryValue>& values)
{
    if (context_ == nullptr)
        return nullptr;
    // A value is compared as a document holds it: a text with a character XML cannot hold finds
    // what was filed under it, and a NUL cannot cut the value short (what comes before would match
    // another guid or name, or, empty, every description).
    for (const SQueryValue& v : values)
        xmlXPathRegisterVariable(context_.get(), xml::ToXml(v.name),
                                 xmlXPathNewString(xml::ToXml(xml::SafeText(v.value))));
    xml::XPathObject result(xmlXPathEvalExpression(xml::ToXml(query), context_.get()));
    // The context took over the registered strings and frees them here; this also keeps a value
    // from showing up in a later query.
    xmlXPathRegisteredVariablesCleanup(context_.get());
    return result;
}

xmlNodePtr KMLFileDocument::EvalFirstNode(const char* query, const std::vector<SQueryValue>& values)
{
    const xml::XPathObject result = Evaluate(query, values);
    if (result == nullptr || result->nodesetval == nullptr || result->nodesetval->nodeNr < 1)
        return nullptr;
    // The result owns only its list of nodes, so the returned node outlives it: it belongs to the
    // document and must not be used after Free.
    return result->nodesetval->nodeTab[0];
}

uint32_t KMLFileDocument::EvalCount(const char* query, const std::vector<SQueryValue>& values)
{
    const xml::XPathObject result = Evaluate(query, values);
    // The negated comparison also catches NaN, for which the comparison is false. Large values are
    // capped below, since converting a double beyond the range of uint32_t is undefined.
    if (result == nullptr || result->type != XPATH_NUMBER || !(result->floatval >= 1))
        return 0;
    const double count = std::trunc(result->floatval);
    return count >= static_cast<double>(std::numeric_limits<uint32_t>::max()) ? std::numeric_limits<uint32_t>::max()
                                                                              : static_cast<uint32_t>(count);
}

// Texts are added to the caller's set without clearing it, and repeated ones collapse. The queries
// ask for text() nodes, so an element without text adds nothing.
void KMLFileDocument::CollectNodeTexts(const char* query, std::set<std::string>& texts)
{
    const xml::XPathObject result = Evaluate(query, {});
    if (result == nullptr || result->nodesetval == nullptr)
        return;
    for (int i = 0; i < result->nodesetval->nodeNr; ++i)
        texts.insert(NodeText(result->nodesetval->nodeTab[i]));
}

xmlNodePtr KMLFileDocument::TrackFolderOf(const std::string& guid)
{
    return EvalFirstNode(kTrackFolderOfGuid, {{"guid", guid}});
}

xmlNodePtr KMLFileDocument::GetContinentFolder(const std::string& continent)
{
    if (document_ == nullptr)
        return nullptr;
    if (xmlNodePtr found = EvalFirstNode(kContinentFolder, {{"name", FolderNameText(continent)}}))
        return found;
    return AddContinentFolder(document_, continent);
}

// The continent matters only when the nation is not found, as the lookup goes by the nation's name
// alone. Missing levels are then made from the top down, the continent before the nation in it.
xmlNodePtr KMLFileDocument::GetNationFolder(const std::string& continent, const std::string& nation)
{
    if (document_ == nullptr)
        return nullptr;
    if (xmlNodePtr found = EvalFirstNode(kNationFolder, {{"name", FolderNameText(nation)}}))
        return found;
    return AddNationFolder(GetContinentFolder(continent), nation);
}

xmlNodePtr KMLFileDocument::GetSubNationFolder(const std::string& continent, const std::string& nation,
                                               const std::string& subNation)
{
    if (document_ == nullptr)
        return nullptr;
    if (xmlNodePtr found = EvalFirstNode(kSubNationFolder, {{"name", FolderNameText(subNation)}}))
        return found;
    return AddSubNationFolder(GetNationFolder(continent, nation), subNation);
}

xmlNodePtr KMLFileDocument::GetTrackTypeFolder(const std::string& continent, const std::string& nation,
                                               const std::string& subNation, const std::string& type)
{
    if (document_ == nullptr)
        return nullptr;
    // Without a sub-nation the type folder stands directly under the nation. The search must use
    // the same parent level as the creation below, or it would miss the folder and make another
    // for the next track.
    const bool inSubNation = !subNation.empty();
    if (xmlNodePtr found = EvalFirstNode(
            inSubNation ? kTypeFolderInSubNation : kTypeFolderInNation,
            {{"region", FolderNameText(inSubNation ? subNation : nation)}, {"name", FolderNameText(type)}}))
        return found;
    return AddTrackTypeFolder(
        inSubNation ? GetSubNationFolder(continent, nation, subNation) : GetNationFolder(continent, nation), type);
}

void KMLFileDocument::EnsureColourStyle(int32_t colour)
{
    if (document_ == nullptr)
        return;
    std::string url;
    ColourStyleUrl(colour, url);
    // The test also protects substr(1), which throws on an empty text and otherwise drops the
    // leading '#'. Looking the id up first keeps a style from being added twice.
    if (url.empty())
        return;
    if (EvalFirstNode(kColourStyleMap, {{"id", url.substr(1)}}) == nullptr)
        AddColourStyleMap(document_, colour);
}

// May make the folders it returns. A record with only sub-nation "X" goes to UNKNOWN, UNKNOWN, X;
// an empty sub-nation means no third level rather than an unknown one.
xmlNodePtr KMLFileDocument::RegionFolderOf(const SKmlTrackData& record)
{
    const std::string continent = OrUnknown(KmlContinentUtf8(record));
    const std::string nation = OrUnknown(KmlNationUtf8(record));
    const std::string subNation = KmlSubNationUtf8(record);
    return subNation.empty() ? GetNationFolder(continent, nation) : GetSubNationFolder(continent, nation, subNation);
}

void KMLFileDocument::FileTrack(SKmlTrackData& record, xmlNodePtr folder)
{
    record.checks.colour = 1;
    if (folder != nullptr)
        WriteTrackFolder(folder, record, false);
}

void KMLFileDocument::AddTrack(SKmlTrackData& record)
{
    // A guid already filed anywhere in the document ends the call: its folder is not rewritten,
    // and the record's colour is left as it came.
    if (TrackFolderOf(KmlGuidUtf8(record)) != nullptr)
        return;
    EnsureColourStyle(1);
    FileTrack(record, RegionFolderOf(record));
}

void KMLFileDocument::AddTrackInTypeFolder(SKmlTrackData& record)
{
    if (TrackFolderOf(KmlGuidUtf8(record)) != nullptr)
        return;
    EnsureColourStyle(1);
    FileTrack(record, GetTrackTypeFolder(OrUnknown(KmlContinentUtf8(record)), OrUnknown(KmlNationUtf8(record)),
                                         KmlSubNationUtf8(record), xml::SafeText(record.description.applicazione)));
}

void KMLFileDocument::AddTracks(std::vector<SKmlTrackData>& records)
{
    // Starts from an empty document, so the file's earlier tracks are gone once the result is
    // saved, which is left to the caller. If Open fails, the adder finds no folder and writes
    // nothing.
    Open(false, true);
    for (SKmlTrackData& record : records)
        AddTrackInTypeFolder(record);
}

void KMLFileDocument::PrepareClusterMember(SKmlTrackData& member)
{
    SmoothRoute(member);
    ComputeKmlRouteChecks(member, kClusterMinPointDistance, kClusterMaxTurnAngle);
}

void KMLFileDocument::PlaceClusterMember(SKmlTrackData& member, xmlNodePtr folder, int32_t colour)
{
    member.checks.colour = colour;
    if (folder != nullptr)
        WriteClusterTrackFolder(folder, member);
}

void KMLFileDocument::AddYellowClusterTrack(SKmlTrackData& member)
{
    EnsureColourStyle(5);
    SKmlTrackData* master = member.checks.master;
    // The master is filed first because the member is written inside its folder; a master already
    // filed stays where it is.
    if (master != nullptr)
        AddTrack(*master);
    PrepareClusterMember(member);
    NameClusterMember(member);
    // A member without a master stands in its region, as the red adder files one.
    PlaceClusterMember(member, master != nullptr ? TrackFolderOf(KmlGuidUtf8(*master)) : RegionFolderOf(member), 5);
}

void KMLFileDocument::AddFuchsiaClusterTrack(SKmlTrackData& member) { AddAnchoredClusterTrack(member, false); }

void KMLFileDocument::AddRedClusterTrack(SKmlTrackData& member) { AddAnchoredClusterTrack(member, true); }

// Readies one record of the chain: styles, route checks, master and name. For red it returns the
// folder to use if the record has no anchor; otherwise it returns null, because
// AddAnchoredClusterTrack then looks that folder up when placing.
xmlNodePtr KMLFileDocument::PrepareAnchoredMember(SKmlTrackData& member, bool red)
{
    SKmlTrackData* master = member.checks.master;
    if (!red)
    {
        EnsureColourStyle(6);
        EnsureColourStyle(3);
        PrepareClusterMember(member);
        if (master != nullptr)
            AddTrack(*master);
        NameClusterMember(member);
        return nullptr;
    }
    EnsureColourStyle(2);
    EnsureColourStyle(7);
    PrepareClusterMember(member);
    NameClusterMember(member);
    if (master == nullptr)
        return RegionFolderOf(member);
    AddTrack(*master);
    return TrackFolderOf(KmlGuidUtf8(*master));
}

void KMLFileDocument::AddAnchoredClusterTrack(SKmlTrackData& member, bool red)
{
    // An anchor missing from the document is filed before the record anchored to it, and so on
    // down the chain: the records are prepared going down and placed coming back up. A chain that
    // comes back to a record on it ends there, and that record is filed as if it had no anchor.
    struct SLink
    {
        SKmlTrackData* record;
        xmlNodePtr folderWithoutAnchor;
        bool hasAnchor;
    };
    std::vector<SLink> chain;
    // With A anchored to B, B to C and only C in the document, the chain is A, B; B is then placed
    // under C and A under B. If A and B are anchored to each other and neither is filed, B is
    // placed without an anchor and A under B.
    for (SKmlTrackData* next = &member; next != nullptr;)
    {
        chain.push_back({next, PrepareAnchoredMember(*next, red), false});
        SKmlTrackData* anchor = next->checks.anchor;
        // Records are compared by address, and the current one is already on the chain, so a
        // record anchored to itself is caught as well.
        const bool onChain =
            std::any_of(chain.begin(), chain.end(), [&](const SLink& l) { return l.record == anchor; });
        chain.back().hasAnchor = anchor != nullptr && !onChain;
        next = chain.back().hasAnchor && TrackFolderOf(KmlGuidUtf8(*anchor)) == nullptr ? anchor : nullptr;
    }
    for (auto link = chain.rbegin(); link != chain.rend(); ++link)
    {
        SKmlTrackData& record = *link->record;
        // The anchor's folder is looked up only now, because it may have been written in the step
        // before. Colours 2 for red and 3 otherwise go to an anchored record, 7 and 6 to one
        // without an anchor.
        if (link->hasAnchor)
            PlaceClusterMember(record, TrackFolderOf(KmlGuidUtf8(*record.checks.anchor)), red ? 2 : 3);
        else if (red)
            PlaceClusterMember(record, link->folderWithoutAnchor, 7);
        else
            PlaceClusterMember(record,
                               record.checks.master != nullptr ? TrackFolderOf(KmlGuidUtf8(*record.checks.master))
                                                               : RegionFolderOf(record),
                               6);
    }
}

bool KMLFileDocument::ReadTrackByGuid(std::string guid, SKmlTrackData& record)
{
    // Every description contains the empty text.
    if (guid.empty())
        return false;
    // The exact guid is tried first, because the fallback accepts a description that merely
    // contains the text.
    xmlNodePtr folder = TrackFolderOf(guid);
    if (folder == nullptr)
        folder = EvalFirstNode(kFolderWithGuidInDescription, {{"guid", guid}});
    return folder != nullptr && ReadKmlPlacemarks(folder, ' ', record);
}

void KMLFileDocument::ReadTracks(const char* query, const std::vector<SQueryValue>& values,
                                 std::vector<SKmlTrackData>& tracks)
{
    // Cleared first, so a failed query leaves an empty list. A folder whose placemarks cannot be
    // read is skipped, so the list can be shorter than the matching count.
    tracks.clear();
    const xml::XPathObject result = Evaluate(query, values);
    if (result == nullptr || result->nodesetval == nullptr)
        return;
    for (int i = 0; i < result->nodesetval->nodeNr; ++i)
    {
        SKmlTrackData track;
        if (ReadKmlPlacemarks(result->nodesetval->nodeTab[i], ' ', track))
            tracks.push_back(std::move(track));
    }
}

void KMLFileDocument::GetGuids(std::vector<std::string>& guids)
{
    std::set<std::string> found;
    CollectNodeTexts("//XML_DESCRIPTION/guid/text()", found);
    // Each guid comes out once, in byte order, behind what the caller's vector already holds: "z"
    // there and "b", "a", "b" in the document give "z", "a", "b".
    guids.insert(guids.end(), found.begin(), found.end());
}

uint32_t KMLFileDocument::CountKelTracks()
{
    // Counts folders at any depth, not different guids; the three counts below do the same for
    // their own ClusterType.
    return EvalCount("count(//Folder[FolderType='Track' and ClusterType='Kel'])");
}
uint32_t KMLFileDocument::CountDuplicateTracks()
{
    return EvalCount("count(//Folder[FolderType='Track' and ClusterType='Duplicate'])");
}
uint32_t KMLFileDocument::CountNearbyTracks()
{
    return EvalCount("count(//Folder[FolderType='Track' and ClusterType='Nearby'])");
}
uint32_t KMLFileDocument::CountNewTracks()
{
    return EvalCount("count(//Folder[FolderType='Track' and ClusterType='New'])");
}

void KMLFileDocument::GetContinentNames(std::set<std::string>& names)
{
    // Tracks filed without a continent show up here as "UNKNOWN", and likewise for nations, while
    // a missing sub-nation has no folder to report.
    CollectNodeTexts("//Folder[FolderType='Continent']/name/text()", names);
}
void KMLFileDocument::GetNationNames(std::set<std::string>& names)
{
    CollectNodeTexts("//Folder[FolderType='Nation']/name/text()", names);
}
void KMLFileDocument::GetSubNationNames(std::set<std::string>& names)
{
    CollectNodeTexts("//Folder[FolderType='SubNation']/name/text()", names);
}

void KMLFileDocument::GetDuplicateTracks(std::vector<SKmlTrackData>& tracks)
{
    ReadTracks("//Folder[FolderType='Track' and ClusterType='Duplicate']", {}, tracks);
}
void KMLFileDocument::GetNearbyTracks(std::vector<SKmlTrackData>& tracks)
{
    ReadTracks("//Folder[FolderType='Track' and ClusterType='Nearby']", {}, tracks);
}
void KMLFileDocument::GetNewTracks(std::vector<SKmlTrackData>& tracks)
{
    ReadTracks("//Folder[FolderType='Track' and ClusterType='New']", {}, tracks);
}
void KMLFileDocument::GetKelTracks(std::vector<SKmlTrackData>& tracks)
{
    ReadTracks("//Folder[FolderType='Track' and ClusterType='Kel']", {}, tracks);
}

uint32_t KMLFileDocument::CountDuplicatesOfGuid(const std::string& guid)
{
    // A guid that is not filed gives 0. Should several folders carry it, the duplicates of all of
    // them are counted, whereas TrackFolderOf takes the first.
    return EvalCount(kCountDuplicatesOfGuid, {{"guid", guid}});
}

void KMLFileDocument::GetDuplicatesOfGuid(const std::string& guid, std::vector<SKmlTrackData>& tracks)
{
    ReadTracks(kDuplicatesOfGuid, {{"guid", guid}}, tracks);
}
