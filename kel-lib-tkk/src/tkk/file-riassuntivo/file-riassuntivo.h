#pragma once
// The summary file of a track folder: one 128-byte record per TKK file, no header. Built from the
// TKK files, read and written whole, written sorted with cross-index files, searched by position
// and compared with another summary.
#include "kel-lib-tkk/src/track-formats/tkk-records.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class IFileTkk;

// The key texts of a comparison, by what became of each.
struct SSummaryDiff
{
    std::vector<std::wstring> same;
    std::vector<std::wstring> changed_or_newer;
    std::vector<std::wstring> older;
    std::vector<std::wstring> only_here;
    std::vector<std::wstring> only_other;
};

class IFileRiassuntivo
{
public:
    virtual ~IFileRiassuntivo() = default;

    static IFileRiassuntivo* createMe();
    // The folder ends with a separator.
    static IFileRiassuntivo* createFromFolder(const std::wstring& folder);
    // Null when no file is at the path.
    static IFileRiassuntivo* createFromFile(const std::wstring& path);

    // Appends to the lists: this summary is the local one.
    virtual void ConfrontaCon(const IFileRiassuntivo& other, SSummaryDiff& diff) const = 0;
    // False when the file cannot be written.
    virtual bool SalvaFile(const std::wstring& path) const = 0;
    // A copy sorted by name (place, position) to `path`, and, unless the index path is empty, the
    // position of each of its records in the copy sorted by position (name for the position
    // sort). False for an empty summary or a file that cannot be written.
    virtual bool SalvaOrdinatoPerNome(const std::wstring& path, const std::wstring& indexPath) const = 0;
    virtual bool SalvaOrdinatoPerNazione(const std::wstring& path, const std::wstring& indexPath) const = 0;
    virtual bool SalvaOrdinatoPerPosizione(const std::wstring& path, const std::wstring& indexPath) const = 0;
    virtual bool AddVarianteTkk(const IFileTkk* tkk) = 0;
    // Removes every record of the key text; the number of records left.
    virtual size_t RimuoviTkk(const std::wstring& keyText) = 0;
    virtual bool ContieneTkk(const std::wstring& keyText) const = 0;
    virtual std::vector<STrackSummary>& GetRiassunti() = 0;
    virtual const STrackSummary* GetRiassunto(size_t index) const = 0;
    virtual void CopiaRiassunti(std::vector<STrackSummary>& out) const = 0;
    // The first record of each key text.
    virtual void CreaMappaPerChiave(std::map<std::wstring, STrackSummary>& out) const = 0;
    virtual size_t GetNumRiassunti() const = 0;
    // Replaces the records; a file that is not a summary file leaves none.
    virtual void LeggiFile(const std::wstring& path) = 0;
    // Adds index -> distance (metres) for the records closer than the radius, keeping entries
    // already there; the map's size.
    virtual int32_t CercaEntroRaggio(double latitude, double longitude, int32_t radius,
                                     std::map<int32_t, double>& found) const = 0;
};

class CFileRiassuntivo : public IFileRiassuntivo
{
public:
    CFileRiassuntivo() = default;
    explicit CFileRiassuntivo(const std::wstring& path);

    void ConfrontaCon(const IFileRiassuntivo& other, SSummaryDiff& diff) const override;
    bool SalvaFile(const std::wstring& path) const override;
    bool SalvaOrdinatoPerNome(const std::wstring& path, const std::wstring& indexPath) const override;
    bool SalvaOrdinatoPerNazione(const std::wstring& path, const std::wstring& indexPath) const override;
    bool SalvaOrdinatoPerPosizione(const std::wstring& path, const std::wstring& indexPath) const override;
    bool AddVarianteTkk(const IFileTkk* tkk) override;
    size_t RimuoviTkk(const std::wstring& keyText) override;
    bool ContieneTkk(const std::wstring& keyText) const override;
    std::vector<STrackSummary>& GetRiassunti() override { return records_; }
    const STrackSummary* GetRiassunto(size_t index) const override;
    void CopiaRiassunti(std::vector<STrackSummary>& out) const override;
    void CreaMappaPerChiave(std::map<std::wstring, STrackSummary>& out) const override;
    size_t GetNumRiassunti() const override { return records_.size(); }
    void LeggiFile(const std::wstring& path) override;
    int32_t CercaEntroRaggio(double latitude, double longitude, int32_t radius,
                             std::map<int32_t, double>& found) const override;

    // Adds a record for every TKK file of the folder (ending with a separator), then sorts all
    // records by place.
    void CreaDaDirettorio(const std::wstring& folder);

private:
    using Less = bool (*)(const STrackSummary&, const STrackSummary&);
    bool SaveSorted(const std::wstring& path, const std::wstring& indexPath, Less main, Less second) const;

    std::vector<STrackSummary> records_;
};
