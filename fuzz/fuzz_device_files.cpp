// The configuration files of devices, read as a user may have received or edited them. Byte 0
// picks the reader (its value modulo 6) and its options (the rest of its value); the other bytes
// are the file, given to the readers of memory in a buffer of exactly its size.
//   0  CFF key=value text: its atoms, and every key it holds (and a few it may not) read as each type
//   1  the user-info section
//   2  a companion record made from the bytes with each checksum width; written beside the data,
//      the record file holds the record
//   3  a parameter set in CSV, from memory and from a file: every group and parameter read and set
//      to its own value; its text read again gives the same groups
//   4  a parameter set in XML: the settings and the definitions split at the first NUL byte, from
//      memory and from a file; a value set and saved reads back
//   5  a 32-bit BMP file of the size its header states, converted to each device format
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz-support.h"
#include "kel-lib-util-func/src/DeviceInfo2G/cff-file.h"
#include "kel-lib-util-func/src/DeviceInfo2G/cff-user-info.h"
#include "kel-lib-util-func/src/DeviceInfo2G/companion.h"
#include "kel-lib-util-func/src/DeviceInfo2G/csv-param-values.h"
#include "kel-lib-util-func/src/DeviceInfo2G/device-bitmaps.h"
#include "kel-lib-util-func/src/DeviceInfo2G/xml-param-settings.h"

namespace
{
std::string g_dir;

// The keys of the text: the word before each '=' (at most 8 of them, 16 bytes each).
std::vector<std::string> KeysOf(const char* text, size_t size)
{
    std::vector<std::string> keys = {"", "=", "USR ", "ver", "name"};
    for (size_t i = 0; i < size && keys.size() < 13; ++i)
    {
        if (text[i] != '=')
            continue;
        size_t start = i;
        while (start > 0 && i - start < 16 && static_cast<unsigned char>(text[start - 1]) > ' ' &&
               text[start - 1] != '|' && text[start - 1] != '=')
            --start;
        keys.emplace_back(text + start, i - start);
    }
    return keys;
}

void Cff(const std::vector<char>& text)
{
    CCffFileReader reader(text.data(), text.size());
    std::list<std::string> atoms;
    reader.ListAtoms(atoms);
    for (const std::string& key : KeysOf(text.data(), text.size()))
    {
        const char* k = key.c_str();
        int32_t i32;
        uint32_t u32;
        int16_t i16;
        uint16_t u16;
        int8_t i8;
        uint8_t u8;
        float f;
        int64_t i64;
        std::string s;
        std::wstring w;
        reader.GetInt32(k, i32, -1);
        reader.GetUInt32(k, u32, 1);
        reader.GetInt16(k, i16, -1);
        reader.GetUInt16(k, u16, 1);
        reader.GetInt8(k, i8, -1);
        reader.GetUInt8(k, u8, 1);
        reader.GetFloat(k, f, 0.5f);
        reader.GetInt64(k, i64, -1);
        if (reader.GetString(k, s, "") && s.size() > kCffTextLimit)
            std::abort();
        reader.GetWString(k, w, L"");
    }
}

void UserInfo(const std::vector<char>& text)
{
    CCffUserInfoReader reader(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    const SDeviceUserInfo info = ReadUserInfo(reader);
    // What was read is written as a section again, which reads back the same when the texts are
    // plain: items are not escaped, so a text holding "key=" or a character UTF-8 makes longer
    // than the value limit reads otherwise by design.
    const std::wstring* texts[] = {&info.device,     &info.pilota,        &info.veicolo,     &info.campionato,
                                   &info.venue_type, &info.desired_racem, &info.vehicle_type};
    bool plain = true;
    for (const std::wstring* t : texts)
        plain = plain && std::all_of(t->begin(), t->end(), [](wchar_t c) { return c >= 32 && c < 127 && c != '='; });
    CCffUserInfoWriter writer;
    SetUserInfoTexts(writer, info);
    uint64_t length = 0;
    const uint8_t* section = writer.BuildBuffer(length);
    if (section == nullptr || !plain)
        return;
    CCffUserInfoReader again(section, static_cast<size_t>(length));
    const SDeviceUserInfo back = ReadUserInfo(again);
    if (back.device != info.device || back.pilota != info.pilota || back.veicolo != info.veicolo ||
        back.campionato != info.campionato || back.venue_type != info.venue_type ||
        back.desired_racem != info.desired_racem || back.vehicle_type != info.vehicle_type)
        std::abort();
}

void Companion(const std::string& folder, const std::vector<char>& bytes, uint8_t options)
{
    const std::unique_ptr<ICompanion> companion(CreateCompanion(options % 5));
    companion->ParseBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
    companion->ParseVector(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    if ((options & 8) == 0)
        return;
    uint32_t size = 0;
    const void* record = companion->GetRecord(size);
    if (!companion->WriteBeside(fuzzsupport::Wide(folder + "data.bin")) || record == nullptr)
        return;
    std::string stored;
    FILE* f = std::fopen((folder + "data.cmp").c_str(), "rb");
    if (f == nullptr)
        std::abort();
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        stored.append(buffer, n);
    std::fclose(f);
    if (stored != std::string_view(static_cast<const char*>(record), size))
        std::abort();
}

void Params(IParamValues& set)
{
    std::vector<std::wstring> groups;
    set.GetGroupNames(groups);
    const uint8_t yes = 1;
    for (size_t g = 0; g < groups.size() && g < 8; ++g)
    {
        std::vector<IParamValue*> params;
        set.GetGroupParams(groups[g], params, g % 2 == 0 ? nullptr : &yes);
        for (size_t p = 0; p < params.size() && p < 32; ++p)
        {
            IParamValue* param = params[p];
            float fmin = 0, fmax = 0, fstep = 0;
            int32_t imin = 0, imax = 0, istep = 0;
            param->GetFloatRange(fmin, fmax, fstep);
            param->GetIntRange(imin, imax, istep);
            std::vector<std::wstring> list;
            param->GetValueList(list);
            const std::wstring value = param->GetValue();
            const std::wstring text = param->GetText();
            std::wstring read;
            set.GetValue(groups[g], text, read);
            set.SetValue(groups[g], text, value);
            if (auto* csv = dynamic_cast<SParametroCsv*>(param))
                if (auto* values = dynamic_cast<ICsvParamValues*>(&set))
                {
                    values->GetValueByKey(groups[g], csv->key, read);
                    values->SetValueByKey(groups[g], csv->key, read);
                }
            param->SetValue(value);
            if (!list.empty())
                param->SetValue(list.back());
            param->Disable();
            param->IsSelectable();
            param->Enable();
        }
    }
    std::wstring none;
    set.GetValue(L"", L"", none);
}

void CsvParams(const std::string& folder, const std::vector<char>& bytes)
{
    const std::string text(bytes.begin(), bytes.end());
    CCsvParamValues set(text);
    Params(set);
    std::string changed, csv;
    set.GetChangedText(changed);
    set.GetCsvText(csv);
    // Its own text reads as the same groups.
    CCsvParamValues again(csv);
    std::vector<std::wstring> a, b;
    set.GetGroupNames(a);
    again.GetGroupNames(b);
    if (a != b)
        std::abort();
    const std::string path = folder + "params.csv";
    if (fuzzsupport::WriteFile(path, text))
        if (auto fromFile = CreateCsvParamValuesFromFile(fuzzsupport::Wide(path)))
            Params(*fromFile);
}

void XmlParams(const std::string& folder, const std::vector<char>& bytes, uint8_t options)
{
    const std::string_view all(bytes.data(), bytes.size());
    const size_t cut = all.find('\0');
    const std::string_view settings = all.substr(0, cut);
    const std::string_view definitions = cut == std::string_view::npos ? std::string_view() : all.substr(cut + 1);
    CXmlParamSettings pair(settings, definitions);
    Params(pair);
    const std::string path = folder + "settings.xml";
    if (!fuzzsupport::WriteFile(path, settings))
        return;
    CXmlParamSettings fromFile(fuzzsupport::Wide(path), definitions);
    std::vector<std::wstring> groups;
    fromFile.GetGroupNames(groups);
    if ((options & 1) == 0 || groups.empty())
        return;
    // A value of the document's own set under another name, saved, reads back.
    std::vector<IParamValue*> params;
    fromFile.GetGroupParams(groups.front(), params, nullptr);
    if (params.empty())
        return;
    const std::wstring value = params.front()->GetValue();
    if (!fromFile.SetValue(groups.front(), L"fuzz_added", value) || !fromFile.Save(fuzzsupport::Wide(path)))
        return;
    CXmlParamSettings back(fuzzsupport::Wide(path));
    std::wstring read;
    if (!back.GetValue(groups.front(), L"fuzz_added", read) || read != value)
        std::abort();
}

int32_t Le32(const std::vector<char>& b, size_t at)
{
    return static_cast<int32_t>(uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
                                uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24);
}

void Bmp(const std::string& folder, const std::vector<char>& bytes, uint8_t options)
{
    const std::string path = folder + "picture.bmp", target = folder + "out.bmp";
    if (!fuzzsupport::WriteFile(path, std::string_view(bytes.data(), bytes.size())))
        return;
    // The size the caller expects: the header's, when it is small, else a small one.
    int32_t width = 8, height = 8;
    if (bytes.size() >= 26)
    {
        const int32_t w = Le32(bytes, 18), h = Le32(bytes, 22);
        if (w > 0 && w <= 512)
            width = w;
        if (h != INT32_MIN && h != 0 && (h < 0 ? -h : h) <= 512)
            height = h < 0 ? -h : h;
    }
    KelBmp2Col mono(width, height, options & 1, 128);
    if (mono.LoadBmp32(path))
    {
        std::vector<uint8_t> out;
        mono.GetFileBytes(out);
    }
    ConvertBmpFileTo2Col(width, height, path, target, static_cast<uint8_t>(options * 37));
    ConvertBmpFileToRGB1555(width, height, path, target);
    ConvertBmpFileToRGB565(width, height, path, target);
    KelBmpRGB565 colour(width, height, options % 4);
    if (colour.LoadBmp32(path))
    {
        std::vector<uint8_t> out;
        colour.GetFileBytes(out);
        std::vector<uint8_t> pages(out.begin(), out.end());
        UnpackPageBytes(colour, pages);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_dir = fuzzsupport::MakeFolder("device-files");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t kind = data[0] % 6, options = data[0] / 6;
    // Exactly the file's bytes, no terminator: a read past them is caught.
    const std::vector<char> bytes(data + 1, data + size);
    const std::string folder = g_dir + "/";
    switch (kind)
    {
    case 0: Cff(bytes); break;
    case 1: UserInfo(bytes); break;
    case 2: Companion(folder, bytes, options); break;
    case 3: CsvParams(folder, bytes); break;
    case 4: XmlParams(folder, bytes, options); break;
    default: Bmp(folder, bytes, options); break;
    }
    fuzzsupport::Empty(g_dir);
    return 0;
}
