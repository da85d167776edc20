#pragma once
// One track held in memory from its TKK file: header, one variant (record, long name, index
// value), route points, gates (inside the variant record), "zots" data, drag line, surface flags,
// logo and address texts. Read whole at construction, changed through the setters, written back
// as a new file. Paths take '\' and '/' alike as separators.
#include "kel-lib-tkk/src/tkk/extra-data/extra-track-data.h"
#include "kel-lib-tkk/src/track-formats/tkk-records.h"
#include "kel-lib-tkk/src/track-formats/track-keys.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Centre of the bounding box: degrees, degrees, metres.
struct STkkCentre
{
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;
};

class IFileTkk
{
public:
    virtual ~IFileTkk() = default;

    // A new, empty track file.
    static IFileTkk* createMe(uint8_t firstKeyFlag, uint8_t secondKeyFlag, bool recentre);
    // The file at the path, read at once (IsValid tells whether it was); the reference point is
    // kept, or, with the second form, moved to the centre of the route.
    static IFileTkk* createFromFile(const std::wstring& path, bool excluded, bool forcedNoLogo);
    static IFileTkk* createFromFileRecentred(const std::wstring& path, bool excluded, bool forcedNoLogo);

    // When clearFirstFlag, the first key flag is cleared first.
    virtual TrackKey NewVariantKey(bool clearFirstFlag) = 0;
    virtual void ComputeTrackLength() = 0;
    virtual void ComputeBoundingBox(bool recentre) = 0;
    virtual const STagHeaderTKK& GetTagHeader() const = 0;
    virtual bool SetNomeLungo(const std::wstring& name) = 0;
    virtual const STrackAddressTexts& GetAddressTexts() const = 0;
    virtual void SetTagDatiPlus(const STrackAddressTexts& texts) = 0;
    virtual int32_t GetDatiFondoStradale() const = 0;
    virtual void SetDatiFondoStradale(int32_t flags) = 0;
    virtual const std::vector<SRoutePoint>& GetTagDatiPuntiTracciato() const = 0;
    virtual void SetTagDatiPuntiTracciato(const std::vector<SRoutePoint>& points) = 0;
    virtual bool SetTagInfoVariante(const std::wstring& longName, const std::wstring& shortName,
                                    const STagInfoVarianteTKK_fw& variant) = 0;
    virtual TrackKey GetVariantKey() const = 0;
    virtual bool LeggiFile(const std::wstring& path) = 0;
    // The folder ends with a separator; an empty key text asks for a new one. The key text of the
    // file written, or empty when nothing was written.
    virtual std::wstring SalvaFileInPath(const std::wstring& folder, const std::wstring& keyText) = 0;
    virtual uint64_t GetFileSize() const = 0;
    virtual const STagInfoVarianteTKK_fw& GetTagInfoVariante() const = 0;
    virtual std::wstring GetNomeLungo() const = 0;
    virtual std::wstring GetNomeCorto() const = 0;
    virtual void GetVariantDate(std::tm& time) const = 0;
    virtual const std::wstring& GetTrackComment() const = 0;
    virtual void SetTrackComment(const std::wstring& text) = 0;
    virtual bool GetNationAndSubNationCode(std::wstring& nation, std::wstring& subNation) const = 0;
    virtual void SetNationAndSubNationCode(const std::wstring& nation, const std::wstring& subNation) = 0;
    virtual int32_t GetTrackType() const = 0;
    virtual int32_t GetTrackSurface() const = 0;
    virtual bool GetKeyFirstFlag() const = 0;
    virtual const std::wstring& GetTrackAddress() const = 0;
    virtual void SetTrackAddress(const std::wstring& text) = 0;
    virtual const std::wstring& GetTrackTelephone() const = 0;
    virtual void SetTrackTelephone(const std::wstring& text) = 0;
    virtual const std::wstring& GetTrackURL() const = 0;
    virtual void SetTrackURL(const std::wstring& text) = 0;
    virtual const std::wstring& GetTrackPostalCode() const = 0;
    virtual void SetTrackPostalCode(const std::wstring& text) = 0;
    virtual const std::wstring& GetCitta() const = 0;
    virtual void SetCitta(const std::wstring& text) = 0;
    virtual bool GetZotsHeader(SZotsHeader& header) const = 0;
    virtual bool GetZotsItems(std::vector<SZotsItem>& items) const = 0;
    virtual bool SetZotsHeader(const SZotsHeader& header) = 0;
    virtual bool SetZotsItems(const std::vector<SZotsItem>& items) = 0;
    virtual bool GetDragLine(SDragLine& line) const = 0;
    virtual bool SetDragLine(const SDragLine& line) = 0;
    virtual void GetTrackLogo(std::wstring& path) const = 0;
    // Takes the image file's bytes as the logo; a bare name without folder drops the logo bytes.
    virtual void SetTrackLogo(const std::wstring& path) = 0;
    virtual float GetTrackLengthValue() const = 0;
    // Either may be null: that value is left as it is.
    virtual void SetTrackLength(const int32_t* code, const float* length) = 0;
    virtual bool IsClosedCircuit() const = 0;
    virtual void GetLogoFileNames(std::wstring& path, int32_t width, int32_t height) const = 0;
    virtual uint8_t GetCurrentGateGroupKind() const = 0;
    // Gate entries of the variant's gate block, by group kind 1-4 or kCurrentGateKind.
    virtual const uint8_t* GetGateEntry(int32_t index, uint8_t kind) const = 0;
    virtual int32_t GetGateGroup(const uint8_t*& first, uint8_t kind) const = 0;
    virtual bool IsValid() const = 0;
    virtual bool IsFirstKeyFlagSet() const = 0;
    virtual bool GetKeySecondFlag() const = 0;
    virtual bool HasNoKeyFlags() const = 0;
    virtual bool GetVariantFlagBit0() const = 0;
    virtual void GetKeyText(std::wstring& text) const = 0;
    virtual bool IsModified() const = 0;
    virtual void GetBoundingBox(double& latMin, double& lonMin, double& latMax, double& lonMax) const = 0;
    virtual const STkkCentre& GetCentre() const = 0;
};

class CFileTkk : public IFileTkk
{
public:
    // A file read at once from the path.
    CFileTkk(const std::wstring& path, bool excluded, bool forcedNoLogo, bool recentre);
    // A new, empty file.
    CFileTkk(uint8_t firstKeyFlag, uint8_t secondKeyFlag, bool recentre);
    ~CFileTkk() override;
    CFileTkk(const CFileTkk&) = delete;
    CFileTkk& operator=(const CFileTkk&) = delete;

    TrackKey NewVariantKey(bool clearFirstFlag) override;
    void ComputeTrackLength() override;
    void ComputeBoundingBox(bool recentre) override;
    const STagHeaderTKK& GetTagHeader() const override { return header_; }
    bool SetNomeLungo(const std::wstring& name) override;
    const STrackAddressTexts& GetAddressTexts() const override { return address_; }
    void SetTagDatiPlus(const STrackAddressTexts& texts) override;
    int32_t GetDatiFondoStradale() const override { return surface_; }
    void SetDatiFondoStradale(int32_t flags) override;
    const std::vector<SRoutePoint>& GetTagDatiPuntiTracciato() const override { return points_; }
    void SetTagDatiPuntiTracciato(const std::vector<SRoutePoint>& points) override;
    bool SetTagInfoVariante(const std::wstring& longName, const std::wstring& shortName,
                            const STagInfoVarianteTKK_fw& variant) override;
    TrackKey GetVariantKey() const override;
    bool LeggiFile(const std::wstring& path) override;
    std::wstring SalvaFileInPath(const std::wstring& folder, const std::wstring& keyText) override;
    uint64_t GetFileSize() const override { return fileSize_; }
    const STagInfoVarianteTKK_fw& GetTagInfoVariante() const override { return variant_; }
    std::wstring GetNomeLungo() const override;
    std::wstring GetNomeCorto() const override;
    void GetVariantDate(std::tm& time) const override;
    const std::wstring& GetTrackComment() const override { return address_.comment; }
    void SetTrackComment(const std::wstring& text) override;
    bool GetNationAndSubNationCode(std::wstring& nation, std::wstring& subNation) const override;
    void SetNationAndSubNationCode(const std::wstring& nation, const std::wstring& subNation) override;
    int32_t GetTrackType() const override;
    int32_t GetTrackSurface() const override { return surface_; }
    bool GetKeyFirstFlag() const override { return firstKeyFlag_ != 0; }
    const std::wstring& GetTrackAddress() const override { return address_.address; }
    void SetTrackAddress(const std::wstring& text) override;
    const std::wstring& GetTrackTelephone() const override { return address_.telephone; }
    void SetTrackTelephone(const std::wstring& text) override;
    const std::wstring& GetTrackURL() const override { return address_.web_site; }
    void SetTrackURL(const std::wstring& text) override;
    const std::wstring& GetTrackPostalCode() const override { return address_.postal_code; }
    void SetTrackPostalCode(const std::wstring& text) override;
    const std::wstring& GetCitta() const override { return address_.city; }
    void SetCitta(const std::wstring& text) override;
    bool GetZotsHeader(SZotsHeader& header) const override;
    bool GetZotsItems(std::vector<SZotsItem>& items) const override;
    bool SetZotsHeader(const SZotsHeader& header) override;
    bool SetZotsItems(const std::vector<SZotsItem>& items) override;
    bool GetDragLine(SDragLine& line) const override;
    bool SetDragLine(const SDragLine& line) override;
    void GetTrackLogo(std::wstring& path) const override;
    void SetTrackLogo(const std::wstring& path) override;
    float GetTrackLengthValue() const override;
    void SetTrackLength(const int32_t* code, const float* length) override;
    bool IsClosedCircuit() const override;
    void GetLogoFileNames(std::wstring& path, int32_t width, int32_t height) const override;
    uint8_t GetCurrentGateGroupKind() const override;
    const uint8_t* GetGateEntry(int32_t index, uint8_t kind) const override;
    int32_t GetGateGroup(const uint8_t*& first, uint8_t kind) const override;
    bool IsValid() const override;
    bool IsFirstKeyFlagSet() const override { return firstKeyFlag_ != 0; }
    bool GetKeySecondFlag() const override { return secondKeyFlag_ != 0; }
    bool HasNoKeyFlags() const override;
    bool GetVariantFlagBit0() const override;
    void GetKeyText(std::wstring& text) const override;
    bool IsModified() const override { return modified_ != 0; }
    void GetBoundingBox(double& latMin, double& lonMin, double& latMax, double& lonMax) const override;
    const STkkCentre& GetCentre() const override { return centre_; }

    // ---- further operations ----
    void SetLarghezzaPista(int32_t width);
    void SetLineeSplitLLH(int32_t index, const uint8_t entry[kGateEntrySize], uint8_t kind);
    void ClearGateEntry(int32_t index, uint8_t kind);
    void SetTrackAnglePlot(float angle);
    void SetTrackLengthValue(float length);
    void SetTrackTypeCircuitKey(int32_t type);
    int32_t GetTrackWidth() const;
    float GetTrackAnglePlot() const;
    int32_t GetTrackLength() const;
    std::wstring GetSurfaceDisplayName() const;
    std::wstring GetTrackLengthName() const;
    std::wstring GetTrackTypeDisplayName() const;
    void Reset();

    // The date of the first variant of a TKK file on disk, read without reading the whole file.
    static bool GetModificationTime(const std::wstring& path, std::tm& time);
    // Reads a whole image file into the vector.
    bool SaveTrackFileLogoBuffer(std::vector<uint8_t>& bytes, const std::wstring& path) const;
    // Writes the logo bytes to the logo file path unless a file is already there.
    void WriteLogoFile() const;

    // Atom sizes and offsets in the file as SalvaFileInPath lays it out.
    static constexpr int32_t GetVnfoAtomOffset() { return 288; }
    static constexpr int32_t GetVariantAtomsSize() { return 800; }
    int32_t GetPtsAtomSize() const;
    int32_t GetPtsAtomOffset() const;
    int32_t GetZotsAtomSize() const;
    int32_t GetZotsAtomOffset() const;
    int32_t GetDlneAtomSize() const;
    int32_t GetDlneAtomOffset() const;

    // Where a save without key text takes its new one (NewTrackKeyText when not set).
    using KeyTextSource = std::function<std::wstring(uint8_t firstKeyFlag, uint8_t secondKeyFlag)>;
    void SetKeyTextSource(KeyTextSource source) { keyTextSource_ = std::move(source); }

    // The number of variants the last read found.
    int32_t GetVariantCount() const { return variantCount_; }
    // Where the logo and icon files are: derived from the path read.
    const std::wstring& GetIconFilePath() const { return iconPath_; }
    const std::vector<uint8_t>& GetLogoBytes() const { return logo_; }

private:
    // False, with the refusal logged under the setter's name, when the file may not be changed.
    bool Guard(const char* function) const;
    void SetAddressText(std::wstring STrackAddressTexts::*field, const std::wstring& text, const char* function);
    // The image bytes of a "lgo" payload, and the name it was stored under.
    void ReadLogoAtom(const uint8_t* payload, size_t length, std::string& name);
    std::vector<uint8_t> BuildFileBytes(const std::wstring& keyText);

    uint8_t firstKeyFlag_ = 0;
    uint8_t secondKeyFlag_ = 0;
    uint8_t valid_ = 0;
    uint8_t recentre_ = 0;
    uint8_t modified_ = 0;
    uint8_t excluded_ = 0;
    uint8_t forcedNoLogo_ = 0;
    STagHeaderTKK header_;
    STagInfoVarianteTKK_fw variant_;
    SVariantSwRecord longName_;
    SVariantIndex index_;
    STrackAddressTexts address_;
    int32_t surface_ = 1;
    std::vector<SRoutePoint> points_;
    std::vector<uint8_t> logo_;
    std::wstring logoPath_;
    std::wstring iconPath_;
    std::vector<SZotsHeader> zotsHeaders_;
    std::vector<SZotsItem> zotsItems_;
    std::vector<SDragLine> dragLines_;
    std::array<uint8_t, 8> keyText_{};
    uint64_t fileSize_ = 0;
    std::array<int32_t, 6> box_{};
    STkkCentre centre_;
    int32_t variantCount_ = 0;
    // The name of the file last read, without extension: a save under it replaces that file.
    std::wstring readStem_;
    KeyTextSource keyTextSource_;
};
