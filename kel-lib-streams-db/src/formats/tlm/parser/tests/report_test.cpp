// The diagnostic report of a TLM parse: its text, its file names, and what is written with the
// report switches off.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "kel-lib-funzioni/src/geodesy.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/TlmReport.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/tests/tlm-test-support.h"
#include "kel-lib-util-func/src/files/filesystem.h"
#include "kel-lib-util-func/src/identity/identity-record.h"
#include "kel-lib-util-func/src/text/text-conversion.h"
#include "tools/sample-session.h"

using namespace testsupport;
using namespace tlmtest;

namespace
{
// An all-zero version stands for one that is not given: Identity's default arguments use it, and
// the reports expect no line for it.
struct Version
{
    uint8_t major = 0, minor = 0, patch = 0;
};

// Builds the raw bytes of an identity record with a valid checksum, for Src, Islv and IdentRecord.
// Arguments left out stay zero, so Identity(4, 0) describes a known device without serial number
// or versions.
TlmBytes Identity(uint32_t code, uint32_t serial, Version firmware = {}, Version hardware = {}, Version recovery = {})
{
    SIdentityRecord record;
    InitIdentityRecord(record);
    record.deviceCode = code;
    record.serialNumber = serial;
    record.firmwareVersion = {firmware.major, firmware.minor, firmware.patch, 'a'};
    record.hardwareVersion = {hardware.major, hardware.minor, hardware.patch, 0};
    record.recoveryVersion = {recovery.major, recovery.minor, recovery.patch, 0};
    // The fourth element was set to 'a' above, so an absent firmware would still leave a non-zero
    // byte in the record. Clearing the whole version makes it absent in full, as the case "known,
    // no serial, no versions" needs.
    if (firmware.major == 0 && firmware.minor == 0 && firmware.patch == 0)
        record.firmwareVersion = {};
    // Comes after the last field is set, because a field changed later would no longer match the
    // checksum.
    SetIdentityChecksum(record, ComputeIdentityChecksum(record));
    const auto* p = reinterpret_cast<const uint8_t*>(&record);
    return TlmBytes(p, p + sizeof(record));
}

// Turns Identity's bytes into the array that WriteIdentLines and DescribeVersions take. std::copy
// does not check the room in r, so the input must not be longer than the record; a shorter one
// leaves zeros at the end.
SLmIdentRecord IdentRecord(const TlmBytes& bytes)
{
    SLmIdentRecord r{};
    std::copy(bytes.begin(), bytes.end(), r.begin());
    return r;
}

// Formats one offset as the report's lists do, with the leading blank and the trailing comma
// included: 16 becomes " 0x0000000010,". Entries can therefore be joined without a separator. The
// ten digits are a minimum width, and even a full 64-bit value of 16 digits fits the buffer.
std::string Hex10(uint64_t v)
{
    char text[32];
    std::snprintf(text, sizeof text, " 0x%010llx,", static_cast<unsigned long long>(v));
    return text;
}

// Splits at line feeds. A final line feed adds no empty line, so "a" and "a\n" give the same
// result; ExpectSameLines compares the whole texts as well for that reason.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Line by line, so that a difference names its line.
void ExpectSameLines(const std::string& actual, const std::string& expected)
{
    // The loop stops at the shorter list, so a missing or extra line does not read past an end.
    // The size check then reports the difference in length, and the comparison of the full texts
    // catches what the split loses, such as a missing final line feed.
    const std::vector<std::string> a = Lines(actual), e = Lines(expected);
    for (size_t i = 0; i < std::min(a.size(), e.size()); ++i)
        EXPECT_EQ(a[i], e[i]) << "line " << i + 1;
    EXPECT_EQ(a.size(), e.size());
    EXPECT_EQ(actual, expected);
}

// Gives the text with plain line feeds: the report's bytes begin with "\r\n", yet the text read
// here is compared with expectations that use "\n".
std::string ReadText(const std::wstring& path)
{
    std::string text;
    IFileSystem::LeggiFileAsText(path, text);
    return text;
}

// Leaves the line ends as they are in the file, so that a test can check for "\r\n" or for an
// exact payload.
std::string ReadBytes(const std::wstring& path)
{
    std::string bytes;
    IFileSystem::LeggiFileAsBinary(path, bytes);
    return bytes;
}

// The GPS samples of a receiver that does not move, on the equator at longitude 0.
void StillGps(TlmSessionWriter& w, const std::string& tag, uint32_t fromMs, uint32_t toMs)
{
    // Both ends are included: 1000 to 2500 gives four samples, at 1000, 1500, 2000 and 2500. A
    // following call must start 500 later to keep the spacing even.
    for (uint32_t t = fromMs; t <= toMs; t += 500)
    {
        TlmGpsSample g;
        g.timeMs = t;
        // Runs at a fixed distance from the master clock, so both clocks advance by 500 per sample
        // and the listing shows one synchronisation event only, at the first sample.
        g.itowMs = 100000 + t;
        g.week = 2100;
        // Only x is set. The x axis leaves the Earth at the equator and longitude 0, which gives
        // the position [0, 0] expected in the beacon sections.
        g.ecef[0] = 637813700;
        g.satellites = 8;
        w.Gps(tag, g);
    }
}

// A split of 0 makes the record the end of a lap, another value the end of that split. clockMs is
// the time of the end, so a lap begins at clockMs - lapTimeMs: lap 2 of the small session ends at
// 4000, lasts 2000 and starts at 2000.
TlmLapRecord Lap(uint8_t split, uint16_t lap, int32_t lapTime, int32_t splitTime, uint8_t source, uint32_t clockMs)
{
    TlmLapRecord r;
    r.session = 1;
    r.split = split;
    r.lap = lap;
    r.lapTimeMs = lapTime;
    r.splitTimeMs = splitTime;
    r.source1 = source;
    r.clockMs = clockMs;
    return r;
}

} // namespace

// Feeds one session that touches every general section, then builds the complete report by hand in
// the order of its sections and compares the two. A change to any heading, column or blank in
// these sections has to be made here too.
TEST(TlmReport, SmallSessionWhole)
{
    ScopedOptions options;
    options->statLap = true;
    options->statGps = true;
    options->gpsSamples = true;

    TlmSessionWriter w;
    w.Date("03/05/2024").Time("14:07:09");
    // This identity fills the "MAIN ident" block and also supplies the device, serial and version
    // parts of the report's file name.
    w.Src({Identity(4, 1001, {1, 2, 3}, {2, 0, 1}, {0, 9, 0})});
    // The second identity has a code that no device uses here. It follows the first within the
    // same block, so its "Bad ident" lines come without a label of their own.
    w.Islv({Identity(12, 0, {3, 4, 5}), Identity(0x7777, 5, {1, 0, 0})});

    SChannelDescriptor speed = MakeTlmChannel(1, "Speed", kNumberCode, kTlmFmtS16, 2, 10000);
    speed.type = 1;
    speed.device_code = 4;
    speed.device_serial = 1001;
    SChannelDescriptor gear = MakeTlmChannel(2, "Gear", kNumberCode, kTlmFmtU8, 1, 100000);
    gear.type = 8;
    // A name that fills its field: printed up to the field's end.
    SChannelDescriptor camera = MakeTlmChannel(3, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", kNumberCode, 28, 4, 0);
    camera.type = 15;
    SChannelDescriptor laps = MakeTlmChannel(4, "Laps", kPacketLapV3, 31, 20, 0);
    laps.type = 6;
    // Neither the type 70000 nor the format 34 is in the report's vocabularies, so both columns
    // show their UNKNOWN texts. The raw format 40 is known and prints as kSMPL_FMT_F64, where the
    // other channels show kSMPL_FMT_VOID.
    SChannelDescriptor odd = MakeTlmChannel(5, "Odd", kNumberCode, 34, 4, 0);
    odd.type = 70000;
    odd.raw = 40;
    TlmCnf cnf;
    cnf.Channel(speed).Channel(gear).Channel(camera).Channel(laps).Channel(odd);
    // The order of the ids matters: the report lists a set's members as the set gives them, so
    // group 20 shows Gear before Speed. Id 99 belongs to no channel and gets no line.
    cnf.Acd(10, 100, {1, 2, 99}).Grp(20, {2, 1});
    w.Cnf(cnf);

    w.RecordS<int16_t>(1000, 1, 10);
    // Pieces of cut records with errors.
    w.Piece(kTlmPieceS, 1, 0, false, {1, 2, 3, 4, 5});
    // The size before a piece is written is the offset at which it starts, and that is what the
    // error lists print. Each size must be taken just before its piece. This piece repeats number
    // 0, which is already there.
    const size_t again = w.Size();
    w.Piece(kTlmPieceS, 1, 0, false, {1, 2, 3, 4, 5});
    const size_t gap = w.Size();
    // Piece 2 arrives without a piece 1, so the record has a gap when it is closed.
    w.Piece(kTlmPieceS, 1, 2, true, {6});
    const size_t unknownGroup = w.Size();
    // The payload names group 99, while the configuration has only group 20. The report lists this
    // error twice: once with the index of the piece, 3, and once with its offset.
    w.Piece(kTlmPieceG, 3, 0, true, {0, 0, 0, 0, 99, 0, 1});
    const size_t tooLong = w.Size();
    // Nine payload bytes, which the report lists as a wrong piece length under the acquisition
    // set's index 10.
    w.PieceWithLength(TlmSessionWriter::PieceWord(kTlmPieceA, 10, 0, true), TlmBytes(9, 0x11));

    // Two ECUs, one per call. The first has only a manufacturer and a model and gets the short
    // form; the second has bus data and gets the long form, where each entry that did not arrive
    // reads "not received".
    w.Enf({{"MAN", "Acme"}, {"MOD", "M1"}});
    w.Enf({{"DBUN", "1"}, {"DBUT", "CAN"}, {"MANL", "Maker"}, {"MODI", "77"}});
    w.Text("RCR", "Racer A").Text("VEH", "Kart").Text("CMP", "Cup").Text("VTY", "Race").Text("RACM", "Sprint");
    // The coordinates are whole numbers in units of 1e-7 degrees: 455000000 prints as 45.5 and
    // 92500000 as 9.25.
    w.TrackRecord("Circuit", 42, 455000000, 92500000, 7).Text("TRTY", "Road");

    // The GPS samples are written up to 2500 before the lap record of time 2000. The marker lines
    // in the GPS listing follow the times of the laps, not their places in the stream.
    StillGps(w, "GPS", 1000, 2500);
    w.LapV3(Lap(0, 1, 1500, 0, 1, 2000));
    StillGps(w, "GPS", 3000, 3000);
    // A split of the lap after lap 1.
    w.LapV3(Lap(1, 1, 0, 1000, 2, 3000));
    StillGps(w, "GPS", 3500, 4000);
    w.LapV3(Lap(0, 2, 2000, 0, 1, 4000));
    StillGps(w, "GPS", 4500, 6000);
    w.LapV3(Lap(0, 3, 2000, 0, 4, 6000));
    // The report gives the offset 12 bytes after the start of the tag, so the size is taken before
    // the tag is written. The lap channel above is declared with 20 bytes; 7 and 21 miss that
    // length on either side.
    const size_t shortLap = w.Size() + 12;
    w.Tag("LAP", TlmBytes(7, 0), 3);
    const size_t longLap = w.Size() + 12;
    w.Tag("LAP", TlmBytes(21, 0), 3);
    StillGps(w, "GPS", 6500, 7000);
    w.RecordS<int16_t>(7000, 1, 11);

    ParsedSession s;
    ASSERT_TRUE(s.Parse(w.Bytes()).ok) << WStringToUtf8(s.result.message);
    // Minor and patch numbers are padded to two digits and the major number is not, so 1, 2, 3
    // becomes 1.02.03. The recovery version does not enter the name.
    const std::wstring reportPath = s.FilePath() + L".Logger 4.1001.FW.1.02.03.HW.2.00.01.log";
    EXPECT_EQ(s.parser->GetLogFilePath(s.FilePath()), reportPath);

    // Joins the columns of one channel line. The callers pass each text already padded, because
    // the widths are part of what is tested; only the fixed labels are added here.
    const auto description = [](const char* idx, const char* id, const char* code, const char* type,
                                const char* inDevice, const char* serial, const char* fp, const char* name,
                                const char* fmt, const char* raw) {
        return std::string("idx ") + idx + " / id " + id + " / device_code " + code + " / " + type + "id_in_device " +
               inDevice + " / device_serial " + serial + " / fp_code " + fp + " / " + name + " / fmt   " + fmt +
               "raw   " + raw + "\n";
    };
    const std::string fp = std::to_string(kNumberCode);
    // Aligns the code to the right in ten columns. The subtraction is unsigned, so this holds for
    // codes of ten digits at most.
    const std::string fpColumn = std::string(10 - fp.size(), ' ') + fp;
    const std::string lapFp = std::to_string(kPacketLapV3);
    const std::string lapFpColumn = std::string(10 - lapFp.size(), ' ') + lapFp;
    const std::string speedLine = description("  1", "  1", "    4", "kTIPO_CH_ANALOGICO           ", "    1",
                                              "      1001", fpColumn.c_str(), "Speed                         ",
                                              "kSMPL_FMT_S16                 ", "kSMPL_FMT_VOID                ");
    const std::string gearLine = description("  2", "  2", "    0", "kTIPO_CH_GEAR                ", "    2",
                                             "         0", fpColumn.c_str(), "Gear                          ",
                                             "kSMPL_FMT_U8                  ", "kSMPL_FMT_VOID                ");
    // Replaces the three characters after "idx " with the index of the set, since a member is
    // listed under its set's index and otherwise prints as in the channel list. The line is taken
    // by value, so speedLine and gearLine stay usable; idx must be three characters wide to keep
    // the columns.
    const auto inSet = [](std::string line, const char* idx) { return line.replace(4, 3, idx); };

    std::string expected;
    // The session's "03/05/2024" has the month first: it is the fifth of March.
    expected += "\nKel - Date and Time: 2024, Mar 05 14:07:09\n";
    expected += "\nKel - Devices information\n";
    expected += "\nMAIN ident\n\nLogger 4 -> ID 1001\nfirmware 1.02.03\nrecovery 0.09.00\nhardware 2.00.01\n";
    expected += "\nNET ident\n\nLogger 12\nfirmware 3.04.05\n";
    expected += "\n\nBad ident or unrecognized device\n";
    expected += "\nKel - Channels information\n";
    expected += "\nS Channels\n";
    expected += speedLine + gearLine;
    // The name has 32 characters and the column 30, so it runs over and " / fmt" follows with no
    // blanks between.
    expected += description("  3", "  3", "    0", "kTIPO_CH_CAMERA_STREAM       ", "    3", "         0",
                            fpColumn.c_str(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "kSMPL_FMT_RACE_TIMING_LAPTIME ",
                            "kSMPL_FMT_VOID                ");
    expected += description("  4", "  4", "    0", "kTIPO_CH_LAPTIME             ", "    4", "         0",
                            lapFpColumn.c_str(), "Laps                          ", "kSMPL_FMT_LAP_2G_v3           ",
                            "kSMPL_FMT_VOID                ");
    expected += description("  5", "  5", "    0", "UNKNOWN TYPE !!!!!!! ", "    5", "         0", fpColumn.c_str(),
                            "Odd                           ", "UNKNOWN FORMAT !!!!!!!!!!!!!! ",
                            "kSMPL_FMT_F64                 ");
    // The acquisition set lists ids 1, 2 and 99 (no channel), the group 2 and 1.
    expected += "\nAcquisDescs\n" + inSet(speedLine, " 10") + inSet(gearLine, " 10");
    expected += "\nGroups\n" + inSet(gearLine, " 20") + inSet(speedLine, " 20");
    expected += "\nCAN Msgs\n";
    // Pieces are grouped by kind, S, then G, then A, and then by index. Only lists with an entry
    // are printed.
    expected += "S idx 1\n";
    expected += std::string("   Err m_err_frame_n_gia_presente ") + Hex10(again) + "\n";
    expected += std::string("   Err m_err_highest_frame        ") + Hex10(gap) + "\n";
    expected += "G idx 3\n";
    expected += std::string("   Err m_err_riscostruisci_ich    ") + Hex10(3) + "\n";
    expected += std::string("   Err m_err_riscostruisci_ptr    ") + Hex10(unknownGroup) + "\n";
    expected += "A idx 10\n";
    expected += std::string("   Err m_err_dim_trama            ") + Hex10(tooLong) + "\n";
    expected += "\nKel - ECU information\n";
    expected += "ECU 1\nmanufacturer Acme\nmodel        M1\n";
    expected += "ECU 2\nbus number           1\nbus type             CAN\ndriver version       not received\n"
                "manufacturer label   Maker\nmanufacturer id      not received\nmodel label          not received\n"
                "model id             77\n";
    expected += "\nKel - User information\n";
    expected +=
        "Racer:        Racer A\nVehicle:      Kart\nChampionship: Cup\nSession Type: Race\nRace Mode:    Sprint\n";
    expected += "\nKel - Track information\n";
    expected += "Track name: Circuit\nTrack type: Road\nid   42\nguid 7\nlat: 45.5 lon: 9.25\n";

    // Laps: four trace lines and two bad lengths; the track point's precision of 10 digits holds.
    expected += "\n\n\nKel - Laps information\n\nLaps in data stream\n";
    // Stops the test if the number of lines is wrong, since the percentages below rest on it. The
    // trace lines are taken from the parser itself, so this test checks their place in the report
    // and not their wording.
    ASSERT_EQ(s.parser->lapLines.size(), 4u);
    // Four good records and two of bad length make six: 4 / 6 is 66.67 percent and 2 / 6 is 33.33
    // percent. With ten digits printed, the rounding of a single-precision number shows, hence
    // 66.66666412.
    expected += "N lap                4 [66.66666412 pct]\n";
    for (const std::string& line : s.parser->lapLines)
        expected += line;
    expected += "N err bad length     2 [33.33333206 pct]\n" + Hex10(shortLap) + Hex10(longLap) + "\n";
    expected += "N err bad mclock     0 [0 pct]\n";
    expected += "N err repeat lap num 0 [0 pct]\nN err repeat split num 0 [0 pct]\n";
    // Beacons: the receiver does not move, so every lap and split ends at its one position.
    const std::string sprawl = "Beacon Average Position: [0,0]\nBeacon Sprawl in Meters [avg, min, max]: [0,0,0]\n";
    // Positions are grouped by the source of the record: laps 1 and 2 carry source 1 and appear as
    // optic, lap 3 carries source 4 and gets the GPS section.
    expected += "\nPrinting Optic Lap Beacon Position for Lap\nLap 1: [0, 0]\nLap 2: [0, 0]\n" + sprawl;
    // Lap 2, which has a split, ends with a split of its own.
    expected += "\nPrinting Optic Lap Beacon Position - Split Number 2\nLap 2: [0, 0]\n" + sprawl;
    // The split record carries lap number 1 although it lies within lap 2, and the report prints
    // the number as recorded.
    expected += "\nPrinting Optic Split Beacon Position - Split Number 1\nLap 1: [0, 0]\n" + sprawl;
    expected += "\nPrinting GPS Beacon Position for Lap\nLap 3: [0, 0]\n" + sprawl;
    // The lap the parse closes the session with (it has no lap number of its own).
    expected += "\nPrinting SOFTWARE Beacon Position for Lap\nLap 0: [0, 0]\n" + sprawl;

    // The one GPS trace: its statistics and its listing, in a stream of its own.
    expected += "\nGPS samples in normal data stream\n";
    // The calls of StillGps add 4, 1, 2, 4 and 2 samples, 13 in all from 1000 to 7000.
    expected += "N ok                       13 [100 pct]\n";
    for (const char* label :
         {"N err clock definitely     ", "N err clock fixed          ", "N err fix                  ",
          "N dup mclock               ", "N err bad length           "})
        expected += std::string(label) + "0 [0 pct]\n";
    expected += "N reset                    0\n";
    expected += "\nKel - GPS information\n\nGPS samples\n";
    std::ostringstream dist;
    // The distance from the track point to the receiver, the same for each sample. It goes through
    // a fresh stream with the default six digits, as the GPS listing does; the ten digits of the
    // sections above do not apply here.
    dist << HaversineDistance(45.5, 9.25, 0.0, 0.0);
    int counter = 1;
    for (uint32_t i = 0, t = 1000; t <= 7000; t += 500, ++i)
    {
        // Marker lines before the samples at and after each lap record's time.
        const uint32_t m = t == 2000 || t == 2500   ? 2000
                           : t == 3000 || t == 3500 ? 3000
                           : t == 4000 || t == 4500 ? 4000
                           : t == 6000 || t == 6500 ? 6000
                                                    : 0;
        // The four lap record times give two markers each, so the counter runs from 1 to 8.
        if (m != 0)
            expected += std::to_string(counter++) + " " + std::to_string(m) + " " + std::string(97, '*') + " \n";
        char line[512];
        // The first sample has no predecessor: it is marked "--" and its differences are counted
        // from zero, 1000 for the clock and 101000 for ITOW. The later ones are marked "==" and
        // show 500 for both.
        std::snprintf(line, sizeof line,
                      " %s mclk %10u [%10d] MC-ITOW %10d ITOW %10u [%10d] FW-Diag 0x00000000 week 02100 -FIX- 3 nSV 08"
                      " Pacc 0000000000 Sacc 000000 PDOP 00000 ECEF 637813700,0,0 dist %s speed 0\n",
                      i == 0 ? "--" : "==", t, i == 0 ? 1000 : 500, 0, 100000 + t, i == 0 ? 101000 : 500,
                      dist.str().c_str());
        expected += line;
    }
    expected += "\nMASTERCLOCK-ITOW SYNCH EVENTS\nmclock: 1000 FW-Diag 0x00000000\n";

    ExpectSameLines(ReadText(reportPath), expected);
    // Written in text mode.
    const std::string bytes = ReadBytes(reportPath);
    // The 25 characters are the two of the line end and the first 23 of the heading.
    EXPECT_EQ(bytes.substr(0, 25), "\r\nKel - Date and Time: 20");
}

TEST(TlmReport, IdentLines)
{
    struct Case
    {
        const char* what;
        TlmBytes record;
        std::string label;
        std::string expected;
    };
    // A device code of 0 gives no output at all, not even the label. For an unknown code the label
    // decides the spacing: without one, an empty line takes its place. A serial number of 0 drops
    // the "-> ID" part, and each absent version drops its line.
    const std::vector<Case> cases = {
        {"no device code", Identity(0, 7, {1, 0, 0}), "MAIN ident", ""},
        {"unknown code, empty label", Identity(0x7777, 7), "", "\n\nBad ident or unrecognized device\n"},
        {"unknown code, label", Identity(0x7777, 7), "NET ident", "\nNET ident\nBad ident or unrecognized device\n"},
        {"known, no serial, no versions", Identity(4, 0), "", "\nLogger 4\n"},
        {"all three versions", Identity(12, 9, {1, 2, 3}, {10, 20, 30}, {4, 5, 60}), "",
         "\nLogger 12 -> ID 9\nfirmware 1.02.03\nrecovery 4.05.60\nhardware 10.20.30\n"},
    };
    for (const Case& c : cases)
    {
        std::ostringstream out;
        WriteIdentLines(out, IdentRecord(c.record), c.label);
        EXPECT_EQ(out.str(), c.expected) << c.what;
    }
    std::wstring name, serial, firmware, hardware;
    // Serial 7 and firmware 1.2.3 are present in the record, yet an unknown device code leaves all
    // four parts empty.
    CParserKel_2Gv4::DescribeVersions(IdentRecord(Identity(0x7777, 7, {1, 2, 3})), name, serial, firmware, hardware);
    EXPECT_EQ(name + serial + firmware + hardware, L"") << "an unknown device gives no file-name parts";
    // Version 0.0.1 counts as present, since only 0.0.0 means none; the serial number 0 gives an
    // empty part.
    CParserKel_2Gv4::DescribeVersions(IdentRecord(Identity(12, 0, {0, 0, 1})), name, serial, firmware, hardware);
    EXPECT_EQ(name, L"Logger 12");
    EXPECT_EQ(serial, L"");
    EXPECT_EQ(firmware, L"FW.0.00.01");
    EXPECT_EQ(hardware, L"");
}

TEST(TlmReport, OffsetLists)
{
    std::ostringstream runs;
    // A run of offsets that grow by one is shown by its first: 16, 17 and 18 print as 16 alone.
    // The offset 0 is left out, and an empty list writes nothing, not even its label.
    WriteOffsetList(runs, "L", std::vector<uint64_t>{0, 16, 17, 18, 40});
    WriteOffsetList(runs, "empty", std::vector<uint64_t>{});
    EXPECT_EQ(runs.str(), "L " + Hex10(16) + Hex10(40) + "\n");

    // 250 recorded offsets: the first 100 (every other byte) and the total.
    std::vector<uint64_t> overflow;
    // Steps of two keep neighbours from merging into a run, and starting at 2 avoids the offset 0,
    // so all 100 entries are expected in the output.
    for (uint64_t i = 0; i < 100; ++i)
        overflow.push_back(2 * i + 2);
    // The entry after the first 100 is no offset but the number of errors in all. It moves to the
    // front of the line and does not appear among the offsets.
    overflow.push_back(250);
    std::string expected = "Err 250 (roughly first 100 here) ";
    for (uint64_t i = 0; i < 100; ++i)
        expected += Hex10(2 * i + 2);
    std::ostringstream out;
    WriteOffsetList(out, "Err", overflow);
    EXPECT_EQ(out.str(), expected + "\n");
}

TEST(TlmReport, Vocabularies)
{
    // Texts are padded to 29 characters, but a longer name such as the one of 65004 is printed
    // whole. Code 19 lies in a gap of the list and gives the unknown text, which is not padded.
    const std::pair<uint32_t, std::string> types[] = {
        {0, "kTIPO_CH_INVALID             "},
        {15, "kTIPO_CH_CAMERA_STREAM       "},
        {65001, "kTIPO_CH_TN3_MATH_CHAN_KEL_OK"},
        {65004, "kTIPO_CH_TN3_MATH_CHAN_USER_ERR"},
        {19, "UNKNOWN TYPE !!!!!!! "},
    };
    for (const auto& [code, text] : types)
        EXPECT_EQ(ChannelTypeText(code), text) << code;
    // The code is a signed 64-bit number, so -1 is unknown and is not taken for 255, the void
    // format. The capital K of format 26 is part of the expected text.
    const std::pair<int64_t, std::string> formats[] = {
        {26, "KSMPL_FMT_TOTAL_ODOMETER      "}, {28, "kSMPL_FMT_RACE_TIMING_LAPTIME "},
        {30, "kSMPL_FMT_RACE_TIMING_PERSONAL"}, {255, "kSMPL_FMT_VOID                "},
        {34, "UNKNOWN FORMAT !!!!!!!!!!!!!! "}, {-1, "UNKNOWN FORMAT !!!!!!!!!!!!!! "},
    };
    for (const auto& [code, text] : formats)
        EXPECT_EQ(SampleFormatText(code), text) << code;
    // Names exist for the sources up to 11; a number beyond them gives an empty name.
    EXPECT_EQ(GetLapSourceName(0), "UNDEFINED");
    EXPECT_EQ(GetLapSourceName(8), "GPS-Magnetic");
    EXPECT_EQ(GetLapSourceName(10), "TRANSPONDER");
    EXPECT_EQ(GetLapSourceName(11), "MOV");
    EXPECT_EQ(GetLapSourceName(12), "");
    EXPECT_EQ(GetLapSourceNameWide(9), L"GPS-Optic");
}

TEST(TlmReport, ChannelStatisticsTail)
{
    SStatMisura stats;
    // 30 good samples and 10 errors make 40, hence 75 and 25 percent. The error count covers all
    // ten offsets, while the list shows only the starts of the three runs, 16, 40 and 100.
    stats.count1 = 30;
    for (uint64_t offset : {16, 17, 18, 40, 41, 42, 43, 44, 45, 100})
        stats.errorValues.push_back(offset);
    std::ostringstream out;
    WriteReport(out, stats);
    EXPECT_EQ(out.str(), " N ok tot         30 [75 pct] N ok S 30 [75 pct]\n" + std::string(48, ' ') +
                             "N err tot 10 [25 pct]   N err CLK " + Hex10(16) + Hex10(40) + Hex10(100) + "\n");
    // Without samples and errors nothing is written, so no percentage of a zero total arises.
    SStatMisura none;
    std::ostringstream nothing;
    WriteReport(nothing, none);
    EXPECT_EQ(nothing.str(), "");
}

TEST(TlmReport, LapSectionOfTraceLinesOnly)
{
    SStatLap laps;
    // Each trace line counts as one good lap record, so three lines and no errors give 100
    // percent. The lines bring their own line feeds.
    laps.lapLines = {"one\n", "two\n", "three\n"};
    std::ostringstream out;
    WriteReport(out, laps, "Label");
    EXPECT_EQ(out.str(), "\nKel - Laps information\n\nLabel\nN lap                3 [100 pct]\none\ntwo\nthree\n"
                         "N err bad length     0 [0 pct]\nN err bad mclock     0 [0 pct]\n"
                         "N err repeat lap num 0 [0 pct]\nN err repeat split num 0 [0 pct]\n");
    // With nothing recorded only the section heading remains; the label and the counters are left
    // out.
    SStatLap empty;
    std::ostringstream heading;
    WriteReport(heading, empty, "Label");
    EXPECT_EQ(heading.str(), "\nKel - Laps information\n");
}

// Between two samples the position is interpolated in a straight line, and outside them the
// nearest end holds. At 1500 a quarter of the way from 1000 to 3000 has passed: 10 + 0.25 * 2 =
// 10.5 and 20 + 0.25 * 4 = 21.
TEST(TlmReport, PositionAtATime)
{
    const auto at = [](uint64_t us, double lat, double lon) {
        SGpsDerivedSample s;
        s.masterClockUs = us;
        s.latitude = lat;
        s.longitude = lon;
        return s;
    };
    const std::vector<SGpsDerivedSample> two = {at(1000, 10.0, 20.0), at(3000, 12.0, 24.0)};
    struct Case
    {
        uint64_t t;
        double lat, lon;
    };
    for (const Case& c : {Case{0, 10.0, 20.0}, Case{1000, 10.0, 20.0}, Case{1500, 10.5, 21.0}, Case{3000, 12.0, 24.0},
                          Case{9000, 12.0, 24.0}})
    {
        // The start values occur in no case, so a result left unset would show.
        double lat = -1, lon = -1;
        ASSERT_TRUE(PositionAt(two, c.t, lat, lon));
        EXPECT_DOUBLE_EQ(lat, c.lat) << c.t;
        EXPECT_DOUBLE_EQ(lon, c.lon) << c.t;
    }
    double lat = 0, lon = 0;
    // A single sample gives the position for a time far from its own; without samples there is no
    // position and the function returns false.
    ASSERT_TRUE(PositionAt({at(5000, 1.0, 2.0)}, 10, lat, lon));
    EXPECT_EQ(lat, 1.0);
    EXPECT_FALSE(PositionAt({}, 10, lat, lon));
}

TEST(TlmReport, ChannelStatisticsSection)
{
    ScopedOptions options;
    options->statMisure = true;
    TlmSessionWriter w;
    w.Date("03/05/2024").Time("14:07:09");
    SChannelDescriptor fast = MakeTlmChannel(1, "Fast", kNumberCode, kTlmFmtS16, 2, 1000);
    // These flags give "memo=1" in the statistics; the channel Slow keeps its default and shows
    // "memo=0".
    fast.flags = 2;
    // The last argument is the period in microseconds: 3000 gives 333.333 Hz. Together with the
    // 1000 Hz of Fast the total is 1333, printed without decimals.
    SChannelDescriptor slow = MakeTlmChannel(2, "Slow", kNumberCode, kTlmFmtS16, 2, 3000);
    slow.device_code = 0xFFFF; // shown as a signed 16-bit number
    slow.device_serial = 77;
    TlmCnf cnf;
    cnf.Channel(fast).Channel(slow).Channel(MakeTlmChannel(3, "Laps", kPacketLapV3, 31, 20, 0));
    w.Cnf(cnf);
    // Channel 1 gets three samples, with the one at 1003 below, and channel 2 gets one. Channel 3
    // has no samples and reads "Not parsed here".
    w.RecordS<int16_t>(1000, 1, 1).RecordS<int16_t>(1001, 1, 2).RecordS<int16_t>(1002, 2, 3);
    w.Raw("zz", 2); // between the tags: only the in-file list, which is not shown on its own
    w.RecordS<int16_t>(1003, 1, 4);

    ParsedSession s;
    ASSERT_TRUE(s.Parse(w.Bytes()).ok);
    const std::string text = ReadText(s.FilePath() + L".log");
    // Name in 30 columns, then 30 blanks where the parsed channel has the same name.
    const std::string sameName(26 + 30, ' ');
    const std::string expected =
        "\nKel - Channels stats\n"
        "\nFast" +
        sameName +
        "1000 Hz  memo=1  id=   1  device_code=       0 "
        " id_in_device=  1  device_serial=       0  N ok tot          3 [100 pct] N ok S 3 [100 pct]"
        "\nSlow" +
        sameName +
        "333.333 Hz  memo=0  id=   2  device_code=      -1 "
        " id_in_device=  2  device_serial=      77  N ok tot          1 [100 pct] N ok S 1 [100 pct]"
        "\nLaps" +
        std::string(26, ' ') +
        "Not parsed here               "
        "\n\nTot Hz: 1333"
        "\nKel - Channels Quality\n";
    // Other sections surround this one, so the comparison starts at its heading and covers just
    // the expected length, up to and including the heading of the next part.
    const size_t at = text.find("\nKel - Channels stats\n");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(text.substr(at, expected.size()), expected);
    EXPECT_NE(text.find("\nKel - Channels Min/Max Times\n"), std::string::npos);
    EXPECT_EQ(text.find("N in file err"), std::string::npos);
    EXPECT_EQ(text.find("When Happened"), std::string::npos) << "only with stats-when-samples=1";
}

TEST(TlmReport, FileNamesAndSwitches)
{
    TlmSessionWriter plain;
    plain.Date("03/05/2024").Time("14:07:09");
    // A copy of the writer, so the identity added to it does not reach the session of plain.
    TlmSessionWriter unknown = plain;
    unknown.Src({Identity(0x7777, 3, {1, 0, 0})});
    struct Case
    {
        const char* what;
        // Refers to the writers above, which outlive the list of cases.
        const TlmSessionWriter& w;
        bool statLap, statsWhenSamples;
        std::wstring suffix; // empty: no report
    };
    const std::vector<Case> cases = {
        {"no identity", plain, true, false, L".log"},
        {"unknown device", unknown, true, false, L".log"},
        {"every switch off", plain, false, false, L""},
        {"only the when-happened lines", plain, false, true, L""},
    };
    for (const Case& c : cases)
    {
        // Set anew for each case, so that no switch carries over from the one before.
        ScopedOptions options;
        options->statLap = c.statLap;
        options->statsWhenSamples = c.statsWhenSamples;
        ParsedSession s;
        ASSERT_TRUE(s.Parse(c.w.Bytes()).ok) << c.what;
        EXPECT_EQ(s.parser->GetLogFilePath(s.FilePath()), c.suffix.empty() ? L"" : s.FilePath() + c.suffix) << c.what;
        // The session's folder holds the session file itself, so one file means no report and two
        // mean exactly one. A report under an unexpected name would be counted too.
        size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(s.dir.path()))
            files += entry.is_regular_file() ? 1 : 0;
        EXPECT_EQ(files, c.suffix.empty() ? 1u : 2u) << c.what;
    }
}

TEST(TlmReport, FailedParseStillWritesItsReport)
{
    ScopedOptions options;
    options->statLap = true;
    ParsedSession s;
    // 64 bytes of 'x' are no session, so the parse fails. The report is still written, with the
    // heading of the lap section and the plain ".log" name, as no identity was read.
    EXPECT_FALSE(s.Parse(TlmBytes(64, 'x')).ok);
    EXPECT_NE(ReadText(s.FilePath() + L".log").find("\nKel - Laps information\n"), std::string::npos);
}

TEST(TlmReport, TwoGpsTracesGoToFilesOfTheirOwn)
{
    ScopedOptions options;
    options->statGps = true;
    TlmSessionWriter w;
    w.Date("03/05/2024").Time("14:07:09");
    StillGps(w, "GPS", 1000, 2000);
    StillGps(w, "GPS2", 1000, 2000);
    ParsedSession s;
    ASSERT_TRUE(s.Parse(w.Bytes()).ok);
    const std::string report = ReadText(s.FilePath() + L".log");
    // With a single trace this section stands in the main report, as in SmallSessionWhole. With
    // two it moves out, and each file is named after its trace's tag.
    EXPECT_EQ(report.find("GPS samples in normal data stream"), std::string::npos);
    for (const wchar_t* name : {L"GPS", L"GPS2"})
    {
        const std::string own = ReadText(s.FilePath() + L"." + name + L".log");
        EXPECT_EQ(own.substr(0, 37), "\nGPS samples in normal data stream\nN ") << WStringToUtf8(name);
    }
}

TEST(TlmReport, WhenHappenedLines)
{
    ScopedOptions options;
    options->statMisure = true;
    // Does not produce a report by itself, as FileNamesAndSwitches shows, so the channel
    // statistics are switched on as well.
    options->statsWhenSamples = true;
    TlmSessionWriter w;
    w.Date("03/05/2024").Time("14:07:09");
    StillGps(w, "GPS", 1000, 1000);
    ParsedSession s;
    ASSERT_TRUE(s.Parse(w.Bytes()).ok);
    const std::string text = ReadText(s.FilePath() + L".log");
    const size_t at = text.find("\n\nKel - When Happened:\nMclk, DMclk-All, DMclk-Simil\n");
    ASSERT_NE(at, std::string::npos);
    // 52 is the length of the two heading lines with their line feeds. The comparison runs to the
    // end of the text, so the parser's timeline log must be the last thing in the report.
    EXPECT_EQ(text.substr(at + 52), s.parser->GetTimeline().log.str());
}

TEST(TlmDebugTags, PayloadsBackToBackAndNoEmptyFiles)
{
    TlmSessionWriter w;
    // Payloads of the same tag are joined in stream order, even with another tag or the date in
    // between: "ab", "c" and "def" become "abcdef".
    w.Tag("TLOG", TlmBytes{'a', 'b'}).Tag("XDBG", TlmBytes{'1'}).Tag("TLOG", TlmBytes{'c'});
    w.Date("03/05/2024").Time("14:07:09").Tag("TLOG", TlmBytes{'d', 'e', 'f'});
    ParsedSession s;
    s.Load(w.Bytes());
    // The tags must be set after loading and before ParsaFile, which is why this test does not use
    // Parse. NONE occurs nowhere in the session, so its file must not be created.
    s.parser->SetDebugTags({{"TLOG", ".tlog"}, {"NONE", ".none"}, {"XDBG", ".x.dbg"}, {"BAD", "/../evil"}});
    ASSERT_TRUE(s.parser->ParsaFile().ok);
    EXPECT_EQ(ReadBytes(s.FilePath() + L".tlog"), "abcdef");
    EXPECT_EQ(ReadBytes(s.FilePath() + L".x.dbg"), "1");
    EXPECT_FALSE(std::filesystem::exists(s.dir.path() / "session.tlm.none"));
    EXPECT_FALSE(std::filesystem::exists(s.dir.path().parent_path() / "evil"));

    // Without a session path nothing is written (not into the current folder either).
    CParserKel_2Gv4 inMemory(nullptr, s.WorkFolder(), L"", BorrowSessionBytes(w.Bytes().data(), w.Bytes().size()));
    // Asks for a tag the session does contain, so the empty path is the only reason for the file
    // not to appear. The parser borrows the session's bytes, which have to stay in place until it
    // is done.
    inMemory.SetDebugTags({{"TLOG", ".tlog"}});
    ASSERT_TRUE(inMemory.ParsaFile().ok);
    EXPECT_FALSE(std::filesystem::exists(".tlog"));
}

namespace
{
// Reaches the parser's channel maps, as a damaged session could leave them.
class ReportProbe : public CParserKel_2Gv4
{
public:
    using CParserKel_2Gv4::CParserKel_2Gv4;
    // Both accessors return references, so a test can put channels and sets straight into the
    // parser without parsing a session.
    TlmChannelMap& Channels() { return channelMap_; }
    TlmChannelSetMap& Acquisitions() { return acquisitionMap_; }
};
} // namespace

TEST(TlmReport, SetMembersNeverBeyondTheIdList)
{
    ReportProbe probe(nullptr, L"", L"");
    auto converter = std::make_unique<CCanaleTLM>();
    converter->SetDescriptor(MakeTlmChannel(1, "One", kNumberCode, kTlmFmtS16, 2, 1000));
    // Taken before the converter moves into the channel map. The map owns the channel; the set
    // below only points to it.
    CCanaleTLM* one = converter.get();
    probe.Channels()[1] = std::move(converter);
    // The payload claims five channels; its id list holds one.
    static const uint8_t payload[] = {7, 0, 100, 0, 5, 0, 1, 0};
    // The ids, the resolved marks and the members run in parallel, with one entry each. The
    // payload's third 16-bit number claims five, and a loop that followed it would read past these
    // lists.
    auto set = std::make_unique<SChannelSet>();
    set->payload = payload;
    set->ids = {1};
    set->resolved = {true};
    set->members = {one};
    probe.Acquisitions()[7] = std::move(set);
    std::ostringstream out;
    CTlmReport(probe).WriteGeneralSections(out);
    const std::string text = out.str();
    const size_t at = text.find("\nAcquisDescs\n");
    ASSERT_NE(at, std::string::npos);
    const std::string section = text.substr(at, text.find("\nKel - ECU information") - at);
    // The heading brings two line feeds and the single member one more. Lines for the four claimed
    // but absent channels would raise the count.
    EXPECT_EQ(std::count(section.begin(), section.end(), '\n'), 2 + 1) << section;
    EXPECT_NE(section.find("idx   7 / id   1 / "), std::string::npos);
}

TEST(TlmReport, TotalRateBeyondTheUint32Range)
{
    // 5000 channels at a period of 1 us: 5e9 Hz in all.
    ReportProbe probe(nullptr, L"", L"");
    // Each channel adds 1,000,000 Hz, so 5000 of them reach 5,000,000,000. A 32-bit sum would wrap
    // to 705,032,704, which the first check below rules out.
    for (uint16_t idx = 1; idx <= 5000; ++idx)
    {
        auto converter = std::make_unique<CCanaleTLM>();
        converter->SetDescriptor(MakeTlmChannel(idx, "Fast", kNumberCode, kTlmFmtS16, 2, 1));
        probe.Channels()[idx] = std::move(converter);
    }
    std::ostringstream out;
    CTlmReport(probe).WriteChannelStatisticsSection(out);
    const std::string text = out.str();
    const size_t at = text.find("\n\nTot Hz: ");
    ASSERT_NE(at, std::string::npos);
    const double total = std::stod(text.substr(at + 10));
    EXPECT_GT(total, 4294967295.0);
    // The tolerance leaves room for a total printed with few digits or with an exponent, which
    // std::stod reads too.
    EXPECT_NEAR(total, 5e9, 1e7);
}

TEST(TlmReport, AGpsSampleWeeksAwayLeavesTheBeaconPositionsOut)
{
    ScopedOptions options;
    options->statMisure = options->statLap = options->statGps = true;
    options->gpsSamples = options->gpsSamplesFull = options->statsWhenSamples = true;
    // Two laps with GPS at 10 Hz, and a channel sample and a GPS sample seven weeks on: the
    // derived GPS data would need a grid of 42 million points.
    samplesession::SOptions o;
    o.laps = 2;
    o.lapMs = 5000;
    // 49 days and 20 seconds make 4233620000 ms, which still fits 32 bits, whose limit lies at
    // 4294967295. The unsigned suffixes matter, since the product is too large for a signed 32-bit
    // int.
    constexpr uint32_t kFarMs = 49u * 86400000u + 20000u;
    TlmSessionWriter w;
    samplesession::WriteHeader(w, o);
    // The far channel sample stands ahead of the normal span in the stream and the far GPS sample
    // after it, so the times do not rise steadily through the file.
    w.RecordS<uint16_t>(kFarMs, 1, 1);
    samplesession::WriteSpan(w, o, o.startMs, samplesession::SessionEndMs(o));
    TlmGpsSample distant = samplesession::GpsAt(kFarMs, 0.5, 100.0, 10.0, 8);
    distant.week = 2007;
    distant.itowMs = 300020000u;
    w.Gps("GPS", distant);
    ParsedSession s;
    ASSERT_TRUE(s.Parse(w.Bytes()).ok);
    const std::string report = ReadText(s.FilePath() + L".log");
    // Only the beacon positions are dropped, and a line with the limit takes their place. At 10
    // Hz, 8640000 points cover ten days, far less than the 49 days here. The lap counts and the
    // GPS listing do not need the grid and remain.
    EXPECT_NE(report.find("\nLaps in data stream"), std::string::npos);
    EXPECT_NE(report.find("\nNo beacon positions: the GPS grid would hold more than 8640000 points\n"),
              std::string::npos);
    EXPECT_NE(report.find("mclk 4233620000"), std::string::npos) << "the far sample is listed";
}
