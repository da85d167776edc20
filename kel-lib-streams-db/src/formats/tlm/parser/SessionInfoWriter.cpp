/*
 * Turns the flagged override texts into one block of binary atom tags and appends it to a file.
 * The block is built whole in memory before the file is opened, so the tags go out in a single
 * write call. An append counts as done only when both that write and the close succeed.
 */
#include "kel-lib-streams-db/src/formats/tlm/parser/SessionInfoWriter.h"

#include "kel-lib-atom-tag/src/iAtomTagEnc.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "logging/log.h"
#include "platform/fs.h"

namespace
{
constexpr const char* kAppend = "AppendSessionInfoTags";
}

std::vector<uint8_t> BuildSessionInfoTags(const SSessionInfoOverrides& overrides)
{
    using F = SSessionInfoOverrides;
    // Write order differs from slot order: kNotes is slot 5 but goes last. kUnused has no row, so
    // setting it writes nothing.
    static const std::pair<const char*, F::Field> kOrder[] = {
        {"RCR", F::kRacer},     {"VEH", F::kVehicle},     {"CMP", F::kChampionship}, {"VTY", F::kSessionType},
        {"RACM", F::kRaceMode}, {"VET", F::kVehicleType}, {"NTE", F::kNotes},
    };
    std::vector<uint8_t> tags;
    for (const auto& [name, field] : kOrder)
    {
        if (overrides.flags[field] == 0)
            continue;
        const std::string text = WStringToUtf8(overrides.texts[field]);
        AppendBinAtomTag(tags, name, reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0);
    }
    return tags;
}

bool AppendSessionInfoTags(const SSessionInfoOverrides& overrides, const std::wstring& path)
{
    const std::vector<uint8_t> tags = BuildSessionInfoTags(overrides);
    platform::fs::File file;
    if (!file.Open(path, platform::fs::File::Mode::Append))
    {
        LogMessage(klog::kGlobal, klog::kError, kAppend, L"Can't open file %s", path.c_str());
        return false;
    }
    const bool written = file.WriteAll(tags.data(), tags.size());
    // Closed before the test, so a failed write still closes the file and a failed close is
    // reported too.
    const bool closed = file.Close();
    if (!written || !closed)
    {
        LogMessage(klog::kGlobal, klog::kError, kAppend, L"Session-info tags not written whole into %s", path.c_str());
        return false;
    }
    return true;
}
