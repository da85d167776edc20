/*
 * Checks how channels are renamed and given codes according to the logger model and the race mode.
 * Each case fills a parser with an optional identity, an optional session and a list of channels,
 * applies the defaults once, and compares the model and the channels afterwards. All input must be
 * in place before that call, since it changes the parser's own data. The last test calls the
 * functions for single models directly, without a parser.
 */
#include "kel-lib-funzioni/src/DeviceDefaultChannels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kel-lib-streams-db/src/formats/ParsedChannel.h"
#include "kel-lib-streams-db/src/formats/tests/session-fakes.h"
#include "tests/support/temp-dir.h"

using testsupport::TestParser;

namespace
{
struct Channel
{
    std::string name;
    uint32_t code;
};

// The lists before and after are compared by index, so the defaults may rename channels but not
// move, add or remove them. modelAfter is not looked at when there is no identity record.
struct Case
{
    const char* label;
    int64_t model;        // -1: no identity record
    const char* raceMode; // null: no current session
    std::vector<Channel> before;
    uint32_t modelAfter;
    std::vector<Channel> after;
};

TEST(DeviceDefaults, ApplyByModelAndRaceMode)
{
    // A session tagged with lower-case "drag" first raises models 430, 432 and 435 by one, and the
    // channels then follow the new model, so "Exhaust Temp" becomes "EGT" for 431. An existing
    // code is replaced when the name is known, as "RPM" goes from 999 to 15. A short name that is
    // taken, even by a later channel, gets "dup" and the next free number.
    const Case cases[] = {
        {"drag 430 becomes 431",
         430,
         "drag 0660 ft",
         {{"Exhaust Temp", 0}, {"RPM", 999}},
         431,
         {{"EGT", 262289}, {"RPM", 15}}},
        {"Drag with a capital is no drag tag", 430, "Drag", {{"Exhaust Temp", 0}}, 430, {{"Exhaust Temp", 0}}},
        {"speed sessions keep 430", 430, "speed", {{"Exhaust Temp", 0}}, 430, {{"Exhaust Temp", 0}}},
        {"drag 432 becomes 433",
         432,
         "drag",
         {{"Head Temp1", 0}, {"Jackshaft Pulses", 0}},
         433,
         {{"CHT", 196625}, {"Jackshaft Pulses", 137355}}},
        {"drag 435 becomes 436", 435, "drag 0150 m", {{"Internal Battery", 0}}, 436, {{"Battery", 65941}}},
        {"436 from the file, oval",
         436,
         "oval",
         {{"Temp1", 0}, {"AccelerometerX", 0}, {"Logger Temperature", 0}, {"GyroZ", 0}},
         436,
         {{"CHT", 196625}, {"AccelerometerX", 4355}, {"LoggerT", 65553}, {"GyroZ", 4613}}},
        {"431 knows no EGT and no lower case",
         431,
         "drag",
         {{"EGT", 7}, {"exhaust temp", 0}, {"Int Batt Voltage", 0}},
         431,
         {{"EGT", 7}, {"exhaust temp", 0}, {"Battery", 65941}}},
        {"first family without a session",
         48,
         nullptr,
         {{"TEMP1", 0}, {"TEMP2", 0}, {"Linear", 0}, {"Drive", 0}},
         48,
         {{"TEMP1", 262289}, {"TEMP2", 196625}, {"Linear", 4355}, {"Drive", 131841}}},
        {"20001 belongs to the first family",
         20001,
         "drag",
         {{"Battery", 0}, {"CVT", 0}},
         20001,
         {{"Battery", 65941}, {"CVT", 134283}}},
        {"other models change nothing", 70, "drag", {{"RPM", 0}}, 70, {{"RPM", 0}}},
        {"no identity record", -1, "drag 0660 ft", {{"RPM", 0}}, 0, {{"RPM", 0}}},
        // Two sensors that map to one short name must not share it: the super parser would join
        // them into one channel.
        {"two exhaust sensors",
         433,
         "oval",
         {{"Exhaust Temp", 0}, {"Temp2", 0}, {"Exhaust Temp2", 0}},
         433,
         {{"EGT", 262289}, {"EGT dup 1", 262289}, {"EGT dup 2", 262289}}},
        {"short name already used",
         433,
         "oval",
         {{"EGT", 5}, {"Exhaust Temp", 0}},
         433,
         {{"EGT", 5}, {"EGT dup 1", 262289}}},
        {"short name used later in the list",
         431,
         nullptr,
         {{"Head Temp", 0}, {"CHT", 1}},
         431,
         {{"CHT dup 1", 196625}, {"CHT", 1}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Declared before the parser so that it is destroyed after it, keeping the directory in
        // place while parser and channels exist.
        testsupport::TempDir dir;
        TestParser parser(dir.wstr());
        if (c.model >= 0)
            parser.AddLoggerIdent(static_cast<uint32_t>(c.model), 1234);
        if (c.raceMode != nullptr)
            parser.SetRaceModeName(c.raceMode);
        int32_t number = 1;
        for (const Channel& ch : c.before)
        {
            auto* channel = new CParsedChannel<float>(ch.name, number++, dir.wstr());
            channel->SetFpCode(ch.code);
            parser.AddChannel(channel);
        }

        parser.ApplyDeviceChannelDefaults();

        // Without an identity record there is nothing to dereference, so the model check is left
        // out.
        if (c.model >= 0)
        {
            EXPECT_EQ(GetIdentDeviceCode(*parser.GetFirstLoggerIdent()), c.modelAfter);
        }
        // Stops here on a different size, because the loop below indexes both lists.
        ASSERT_EQ(parser.GetChannels().size(), c.after.size());
        for (size_t i = 0; i < c.after.size(); ++i)
        {
            EXPECT_EQ(parser.GetChannels()[i]->GetName(), c.after[i].name) << i;
            EXPECT_EQ(parser.GetChannels()[i]->GetFpCode(), c.after[i].code) << i;
        }
    }
}

TEST(DeviceDefaults, OneChannelFunctions)
{
    testsupport::TempDir dir;
    ApplyChannelDefaults48(nullptr, nullptr); // ignored
    // This one channel passes through all the calls below, so each check builds on what the
    // earlier calls left.
    CParsedChannel<float> channel("Jackshaft", 1, dir.wstr());
    ApplyChannelDefaults48(nullptr, &channel); // unknown to the first family
    EXPECT_EQ(channel.GetFpCode(), 0u);
    ApplyChannelDefaults433(nullptr, &channel); // without a parser the rename is direct
    EXPECT_EQ(channel.GetName(), "SHAFT");
    EXPECT_EQ(channel.GetFpCode(), 137349u);
    // "SHAFT" keeps its code, which shows that a name this function does not match leaves an
    // existing code alone and does not reset it to 0.
    ApplyChannelDefaults48(nullptr, &channel);
    EXPECT_EQ(channel.GetFpCode(), 137349u);
}
} // namespace
