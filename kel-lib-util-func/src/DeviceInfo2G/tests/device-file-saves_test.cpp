// The device files a user keeps (parameter sets, pictures, companion records) survive a save
// that fails.
#include "kel-lib-util-func/src/DeviceInfo2G/companion.h"
#include "kel-lib-util-func/src/DeviceInfo2G/csv-param-values.h"
#include "kel-lib-util-func/src/DeviceInfo2G/device-bitmaps.h"

#include "tests/support/failed-save.h"
#include "tests/support/temp-dir.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace
{
namespace fs = std::filesystem;
using testsupport::SaveFault;

// Runs every writer in the table under each save fault. An existing file is put in place first,
// then the save is made to fail, and the old content must still be there.
TEST(DeviceFileSaves, AFailedSaveLeavesTheOldFileWhole)
{
    CCsvParamValues params("GRP,KEY,TXT,TYPE,VAL,DEF,VALS\nG,k,t,s," + std::string(200, 'v') + ",\n");
    const std::vector<uint32_t> pixels(64 * 32, 0xFF336699u);
    const std::unique_ptr<ICompanion> companion(CreateCompanion(1));
    // The record must be loaded before the faults start, so that the last writer has something to
    // save.
    ASSERT_TRUE(companion->ParseBuffer("0123456789abcdef", 16));
    const struct
    {
        const char* writer;
        // Null for the companion, which derives its own file name from the path it is given.
        const char* file; // the name the writer saves to
        std::function<bool(const fs::path&)> save;
    } writers[] = {
        {"CSV parameter set", "set.csv", [&](const fs::path& p) { return params.Save(p.wstring()); }},
        {"two-colour picture", "pic.bmp",
         [&](const fs::path& p) { return ConvertPixelsTo2Col(64, 32, pixels.data(), p.string(), 128); }},
        {"RGB1555 picture", "pic.bmp",
         [&](const fs::path& p) { return ConvertPixelsToRGB1555(64, 32, pixels.data(), p.string()); }},
        {"RGB565 picture", "pic.bmp",
         [&](const fs::path& p) { return ConvertPixelsToRGB565(64, 32, pixels.data(), p.string()); }},
        {"companion record", nullptr, [&](const fs::path& p) { return companion->WriteBeside(p.wstring()); }},
    };
    testsupport::ForEachSaveFault([&](SaveFault fault, const char* under) {
        for (const auto& w : writers)
        {
            // A new folder for each pair of fault and writer: three writers share pic.bmp, and
            // leftovers of one failed save must not affect the next.
            testsupport::TempDir d;
            testsupport::OpenToEveryone(d.path());
            const fs::path target = d.path() / (w.file != nullptr ? w.file : "session.tlm");
            // The file to protect is not always the path passed to the writer: for the companion
            // it is the one CompanionPathFor derives from session.tlm.
            const fs::path kept = w.file != nullptr ? target : fs::path(CompanionPathFor(target.wstring()));
            d.Write(kept.filename().string(), "the user's good file");
            // An empty string means the old file was kept; otherwise the returned text appears in
            // the failure message.
            EXPECT_EQ(testsupport::FailedSaveKeeps(fault, kept, [&] { return w.save(target); }), "")
                << w.writer << " " << under;
        }
    });
}
} // namespace
