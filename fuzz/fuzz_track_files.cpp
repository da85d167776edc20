// The files of a track folder, read as a user may have received or edited them. Byte 0 picks the
// file (its value modulo 5) and the reader's options (the rest of its value); the other bytes are
// the file. Binary files are read as they are and once more with their atom tags' sums made right.
//   0  a TKK track file: every getter; a valid file saved again must read back with its points
//   1  the extra-data XML: every section and key; what it saves must load again, the same
//   2  a summary file: the searches, and the sorted copies with their index files read back
//   3  a predicted reference lap: thinned, and written again it reads back with its samples
//   4  an index text of reference laps, read by itself and as the "default.idx" of a folder that
//      the index builder walks
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz-support.h"
#include "kel-lib-tkk/src/tkk/dati-pred-ref-lap/pred-ref-lap-index.h"
#include "kel-lib-tkk/src/tkk/dati-pred-ref-lap/pred-ref-lap.h"
#include "kel-lib-tkk/src/tkk/extra-data/extra-track-data.h"
#include "kel-lib-tkk/src/tkk/file-riassuntivo/file-riassuntivo.h"
#include "kel-lib-tkk/src/tkk/file-tkk/file-tkk.h"

namespace
{
std::string g_dir;

void Touch(const std::wstring& text)
{
    volatile size_t n = text.size();
    (void)n;
}

void ReadTkk(const std::string& path, uint8_t options, const std::string& out)
{
    const std::wstring wide = fuzzsupport::Wide(path);
    CFileTkk tkk(wide, options & 1, options & 2, options & 4);
    Touch(tkk.GetNomeLungo());
    Touch(tkk.GetNomeCorto());
    std::tm date{};
    tkk.GetVariantDate(date);
    std::wstring a, b;
    tkk.GetNationAndSubNationCode(a, b);
    tkk.GetTrackType();
    SZotsHeader zots;
    tkk.GetZotsHeader(zots);
    std::vector<SZotsItem> items;
    tkk.GetZotsItems(items);
    SDragLine line;
    tkk.GetDragLine(line);
    tkk.GetTrackLogo(a);
    tkk.GetLogoFileNames(a, 64, 32);
    tkk.GetKeyText(a);
    const uint8_t* first = nullptr;
    for (uint8_t kind : {uint8_t(0), uint8_t(1), uint8_t(4), kCurrentGateKind, uint8_t(9)})
    {
        tkk.GetGateGroup(first, kind);
        for (int32_t index : {-1, 0, 5, 6})
            if (const uint8_t* entry = tkk.GetGateEntry(index, kind))
            {
                volatile uint8_t byte = entry[kGateEntrySize - 1];
                (void)byte;
            }
    }
    double box[4];
    tkk.GetBoundingBox(box[0], box[1], box[2], box[3]);
    Touch(tkk.GetSurfaceDisplayName());
    Touch(tkk.GetTrackLengthName());
    Touch(tkk.GetTrackTypeDisplayName());
    tkk.GetTrackLengthValue();
    tkk.IsClosedCircuit();
    tkk.ComputeTrackLength();
    tkk.ComputeBoundingBox(options & 8);
    CFileTkk::GetModificationTime(wide, date);
    if (!tkk.IsValid() || (options & 16) == 0)
        return;
    // Saved under a key text of its own, it reads back whole.
    tkk.SetKeyTextSource([](uint8_t, uint8_t) { return std::wstring(L"FUZZKEY1"); });
    const std::wstring key = tkk.SalvaFileInPath(fuzzsupport::Wide(out), L"");
    if (key.empty())
        return;
    CFileTkk again(fuzzsupport::Wide(out) + key + L".tkk", false, true, false);
    if (!again.IsValid() || again.GetTagDatiPuntiTracciato().size() != tkk.GetTagDatiPuntiTracciato().size())
        std::abort();
}

void Tkk(const std::string& folder, const uint8_t* data, size_t size, uint8_t options)
{
    const std::string path = folder + "input.tkk", out = folder + "out/";
    std::filesystem::create_directories(out);
    if (fuzzsupport::WriteFile(path, data, size))
        ReadTkk(path, options, out);
    std::vector<uint8_t> bytes(data, data + size);
    if (fuzzsupport::RepairAtomTagSums(bytes) && fuzzsupport::WriteFile(path, bytes.data(), bytes.size()))
        ReadTkk(path, options, out);
}

bool SameStore(const CXmlDatiPlus& a, const CXmlDatiPlus& b)
{
    std::set<std::wstring> sa, sb;
    a.GetSections(sa);
    b.GetSections(sb);
    if (sa != sb)
        return false;
    for (const std::wstring& section : sa)
    {
        std::set<std::wstring> ka, kb;
        a.GetKeys(section, ka);
        b.GetKeys(section, kb);
        if (ka != kb)
            return false;
        for (const std::wstring& key : ka)
        {
            std::wstring va, vb;
            a.GetValue(section, key, va);
            b.GetValue(section, key, vb);
            if (va != vb)
                return false;
        }
    }
    STrackAddressTexts ta, tb;
    return a.GetAddressTexts(&ta) == b.GetAddressTexts(&tb) && ta == tb;
}

void ExtraData(const uint8_t* data, size_t size)
{
    CXmlDatiPlusOK store;
    if (!store.Load(std::string(reinterpret_cast<const char*>(data), size)))
        return;
    std::string saved;
    if (!store.Save(saved))
        return;
    CXmlDatiPlusOK again;
    if (!again.Load(saved) || !SameStore(store, again))
        std::abort();
}

void Summary(const std::string& folder, const uint8_t* data, size_t size, uint8_t options)
{
    const std::string path = folder + "input.rsv";
    if (!fuzzsupport::WriteFile(path, data, size))
        return;
    CFileRiassuntivo summary(fuzzsupport::Wide(path));
    std::map<int32_t, double> found;
    summary.CercaEntroRaggio(45.6, 9.28, 1 << 30, found);
    std::map<std::wstring, STrackSummary> byKey;
    summary.CreaMappaPerChiave(byKey);
    SSummaryDiff diff;
    CFileRiassuntivo other(fuzzsupport::Wide(path));
    if (!byKey.empty())
        other.RimuoviTkk(byKey.begin()->first);
    summary.ConfrontaCon(other, diff);
    summary.GetRiassunto(summary.GetNumRiassunti());
    const std::wstring sorted = fuzzsupport::Wide(folder + "sorted.rsv");
    const std::wstring index = (options & 1) != 0 ? fuzzsupport::Wide(folder + "sorted.idx") : L"";
    using Save = bool (CFileRiassuntivo::*)(const std::wstring&, const std::wstring&) const;
    const Save saves[] = {&CFileRiassuntivo::SalvaOrdinatoPerNome, &CFileRiassuntivo::SalvaOrdinatoPerNazione,
                          &CFileRiassuntivo::SalvaOrdinatoPerPosizione};
    if ((summary.*saves[(options / 2) % 3])(sorted, index))
    {
        CFileRiassuntivo back(sorted);
        if (back.GetNumRiassunti() != summary.GetNumRiassunti())
            std::abort();
    }
}

void LapFile(const std::string& folder, const uint8_t* data, size_t size, uint8_t options)
{
    const std::string path = folder + "input.prl";
    std::vector<uint8_t> bytes(data, data + size);
    for (bool repaired : {false, true})
    {
        if (repaired && !fuzzsupport::RepairAtomTagSums(bytes))
            break;
        if (!fuzzsupport::WriteFile(path, bytes.data(), bytes.size()))
            return;
        SPredRfLap lap;
        if (!lap.ReadFromFile(fuzzsupport::Wide(path)))
            continue;
        if ((options & 1) == 0)
        {
            lap.ThinSamples();
            continue;
        }
        const std::wstring out = fuzzsupport::Wide(folder + "out/again.prl");
        if (!lap.WriteToFile(out))
            continue;
        SPredRfLap back;
        if (!back.ReadFromFile(out) || back.samples != lap.samples || back.best_time != lap.best_time)
            std::abort();
    }
}

void IndexText(const std::string& folder, const uint8_t* data, size_t size)
{
    const std::string sub = folder + "laps/sub/";
    std::filesystem::create_directories(sub);
    if (!fuzzsupport::WriteFile(sub + "default.idx", data, size))
        return;
    std::vector<std::wstring> values;
    ReadTwoFieldIndex(fuzzsupport::Wide(sub + "default.idx"), values);
    // A lap for the index to name, and the input once more as the top folder's index.
    SPredRfLap lap;
    lap.track_name = L"Ellipse";
    lap.best_time = 80000;
    for (int i = 0; i < 8; ++i)
        lap.samples.push_back({456200000 + 1000 * i, 92800000 + 1000 * i, static_cast<uint32_t>(1000 * i)});
    if (!lap.WriteToFile(fuzzsupport::Wide(sub + "lap.prl")) ||
        !fuzzsupport::WriteFile(folder + "laps/all.idx", data, size))
        return;
    CPredRfLapIndex index;
    index.BuildIndexes(fuzzsupport::Wide(folder + "laps/"));
    for (const auto& entry : index.GetAllLaps())
        index.IsDefaultLap(entry);
    values.clear();
    ReadTwoFieldIndex(fuzzsupport::Wide(folder + "laps/all.idx"), values);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_dir = fuzzsupport::MakeFolder("track-files");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t kind = data[0] % 5, options = data[0] / 5;
    ++data;
    --size;
    const std::string folder = g_dir + "/";
    switch (kind)
    {
    case 0: Tkk(folder, data, size, options); break;
    case 1: ExtraData(data, size); break;
    case 2: Summary(folder, data, size, options); break;
    case 3: LapFile(folder, data, size, options); break;
    default: IndexText(folder, data, size); break;
    }
    fuzzsupport::Empty(g_dir);
    return 0;
}
