// The diagnostic report of a TLM parse: its general sections (date, devices, channels, pieces of
// cut records, ECU idents, session texts, track), its file name, and the GPS trace dumps that end
// it or go to files of their own. The statistics sections are in TlmReportStats.cpp.
#include <cstring>
#include <iterator>
#include <locale>
#include <sstream>

#include "kel-lib-streams-db/src/formats/ConverterOptions.h"
#include "kel-lib-streams-db/src/formats/gps/NavSolSamples.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/ParserKel_2Gv4.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/TlmReport.h"
#include "kel-lib-streams-db/src/formats/tlm/parser/TlmTagRecords.h"
#include "kel-lib-util-func/src/files/filesystem.h"
#include "kel-lib-util-func/src/identity/nomi-devices.h"
#include "kel-lib-util-func/src/text/byte-order.h"
#include "kel-lib-util-func/src/text/date-texts.h"
#include "kel-lib-util-func/src/text/text-conversion.h"

namespace
{
// One row of a code-to-name table. Rows are searched by code and not indexed, because the codes
// have gaps, such as the jump from 102 to 65000 in the channel types.
struct SCodeText
{
    int64_t code;
    const char* text;
};

constexpr SCodeText kChannelTypes[] = {
    {0, "kTIPO_CH_INVALID"},
    {1, "kTIPO_CH_ANALOGICO"},
    {2, "kTIPO_CH_DIGITALE"},
    {3, "kTIPO_CH_ECU"},
    {4, "kTIPO_CH_MATH"},
    {5, "kTIPO_CH_GPS"},
    {6, "kTIPO_CH_LAPTIME"},
    {7, "kTIPO_CH_ROLLTIME"},
    {8, "kTIPO_CH_GEAR"},
    {9, "kTIPO_CH_CAN1"},
    {10, "kTIPO_CH_CAN2"},
    {11, "kTIPO_CH_CAN_CUST"},
    {12, "kTIPO_CH_KLINE"},
    {13, "kTIPO_CH_RS232"},
    {14, "kTIPO_CH_DIG_BISTATO"},
    {15, "kTIPO_CH_CAMERA_STREAM"},
    {16, "kTIPO_CH_CANStreamChannels"},
    {17, "kTIPO_CH_BLUETOOTH"},
    {18, "kTIPO_CH_GPS_CALCULATED"},
    {101, "kTIPO_CH_CAN1_OUTPUT"},
    {102, "kTIPO_CH_CAN2_OUTPUT"},
    {65000, "kTIPO_CH_TN3_GENERIC"},
    {65001, "kTIPO_CH_TN3_MATH_CHAN_KEL_OK"},
    {65002, "kTIPO_CH_TN3_MATH_CHAN_USER_OK"},
    {65003, "kTIPO_CH_TN3_MATH_CHAN_KEL_ERR"},
    {65004, "kTIPO_CH_TN3_MATH_CHAN_USER_ERR"},
};

// Code 34 has no row, so SampleFormatText gives its unknown text for it.
constexpr SCodeText kSampleFormats[] = {
    {0, "kSMPL_FMT_S32"},
    {1, "kSMPL_FMT_S16"},
    {2, "kSMPL_FMT_S8"},
    {3, "kSMPL_FMT_U32"},
    {4, "kSMPL_FMT_U16"},
    {5, "kSMPL_FMT_U8"},
    {6, "kSMPL_FMT_FLOAT"},
    {7, "kSMPL_FMT_LAP_2G"},
    {8, "kSMPL_FMT_GPS_KEL"},
    {9, "kSMPL_FMT_GPS_UBX"},
    {10, "kSMPL_FMT_DATA_ORA"},
    {11, "kSMPL_FMT_GEAR"},
    {12, "kSMPL_FMT_TGIRO"},
    {13, "kSMPL_FMT_BITFIELD_8"},
    {14, "kSMPL_FMT_BITFIELD_16_killed"},
    {15, "kSMPL_FMT_STR_CODE_2_6"},
    {16, "kSMPL_FMT_STR_CODE_2_30"},
    {17, "kSMPL_FMT_LAP_1G"},
    {18, "kSMPL_FMT_GPS_SV_INFO"},
    {19, "kSMPL_FMT_TRAMA_CAN"},
    {20, "kSMPL_FMT_F16"},
    {21, "kSMPL_FMT_KEL_LATLON"},
    {22, "kSMPL_FMT_LAP_2G_v2"},
    {23, "kSMPL_FMT_TRUNN"},
    {24, "kSMPL_FMT_TDIFF"},
    {25, "kSMPL_FMT_SM32"},
    {26, "KSMPL_FMT_TOTAL_ODOMETER"},
    {27, "kSMPL_FMT_RESETTABLE_ODOMETER"},
    {28, "kSMPL_FMT_RACE_TIMING_LAPTIME"},
    {29, "kSMPL_FMT_RACE_TIMING_GAP"},
    {30, "kSMPL_FMT_RACE_TIMING_PERSONAL"},
    {31, "kSMPL_FMT_LAP_2G_v3"},
    {32, "kSMPL_FMT_ROLL_TIME"},
    {33, "kSMPL_FMT_BEST_TIME"},
    {35, "kSMPL_FMT_GPS_KEL_v2"},
    {36, "kSMPL_FMT_STR_8"},
    {37, "kSMPL_FMT_GPS_HOUR"},
    {38, "kSMPL_FMT_GPS_DATE"},
    {39, "kSMPL_FMT_GPS_TIME"},
    {40, "kSMPL_FMT_F64"},
    {255, "kSMPL_FMT_VOID"},
};

// Indexed directly by the source kind, so the position is the code: kind 4 is "GPS" and kind 11,
// the last, is "MOV". Moving an entry renames a source in the report.
constexpr const char* kLapSources[] = {
    "UNDEFINED", "Optic Lap", "Optic Split",  "Magnetic",  "GPS",         "DEBUG",
    "FIRMWARE",  "SOFTWARE",  "GPS-Magnetic", "GPS-Optic", "TRANSPONDER", "MOV",
};

// Walks the table row by row and returns null for a code without a row, so callers must test the
// result before making a string of it.
template <size_t N>
const char* FindText(const SCodeText (&table)[N], int64_t code)
{
    for (const SCodeText& row : table)
        if (row.code == code)
            return row.text;
    return nullptr;
}

// Fills with spaces up to `width` and never cuts, so a longer text goes out whole and pushes the
// rest of its line to the right.
std::string Padded(const char* text, size_t width)
{
    std::string s(text);
    if (s.size() < width)
        s.resize(width, ' ');
    return s;
}

// A version {major, minor, patch, letter} as "major.mm.pp"; the letter is not shown.
std::string VersionText(const uint8_t* v)
{
    std::ostringstream s;
    // The casts make the bytes print as numbers and not as characters. setw holds for one item
    // only and is repeated, while the fill stays: {1, 2, 3} gives "1.02.03".
    s << static_cast<unsigned>(v[0]) << "." << std::setfill('0') << std::setw(2) << static_cast<unsigned>(v[1]) << "."
      << std::setw(2) << static_cast<unsigned>(v[2]);
    return s.str();
}

// Tests all four bytes, including the letter that VersionText leaves out. A version with only its
// letter set therefore counts as present and shows as "0.00.00".
bool VersionPresent(const uint8_t* v) { return ReadLE32(v) != 0; }

// Byte offsets of the three 4-byte versions inside an ident record. They are read without a length
// check, so a record must reach at least byte 28.
constexpr size_t kRecoveryAt = 16;
constexpr size_t kFirmwareAt = 20;
constexpr size_t kHardwareAt = 24;

// An empty name stands for an ident that cannot be described. WriteIdentLines looks at the device
// code again to tell an absent ident (code 0) from an unrecognized one.
std::wstring IdentDeviceName(const SLmIdentRecord& record)
{
    const uint32_t code = GetIdentDeviceCode(record);
    return code != 0 ? INomiDevices::GetNomeStrumento(code, true) : std::wstring();
}

// A lasting string that can be returned by reference, so the choice between a session's field and
// no text in WriteUserAndTrack needs no temporary.
const std::string& EmptyText()
{
    static const std::string empty;
    return empty;
}

// "not received" for an ECU text that did not come.
std::string EcuText(const std::string& text) { return text.empty() ? "not received" : UpToNul(text); }
} // namespace

std::string ChannelTypeText(uint32_t type)
{
    const char* text = FindText(kChannelTypes, type);
    // Known names are padded to 29 characters to line up the columns. The longest,
    // "kTIPO_CH_TN3_MATH_CHAN_USER_ERR", has 31 and goes out uncut; the unknown text keeps its own
    // length.
    return text != nullptr ? Padded(text, 29) : std::string("UNKNOWN TYPE !!!!!!! ");
}

std::string SampleFormatText(int64_t code)
{
    const char* text = FindText(kSampleFormats, code);
    // Unlike the channel types, the unknown text is padded as well, so the "raw" column that
    // follows a format in the channel lines stays in place.
    return Padded(text != nullptr ? text : "UNKNOWN FORMAT !!!!!!!!!!!!!!", 30);
}

// The bounds test comes first, so a kind of 12 or more gives an empty text and does not read past
// the array.
std::string GetLapSourceName(uint32_t kind) { return kind < std::size(kLapSources) ? kLapSources[kind] : ""; }

std::wstring GetLapSourceNameWide(uint32_t kind) { return Utf8ToWString(GetLapSourceName(kind)); }

void WritePadded(std::ostream& out, const std::string& text, size_t width)
{
    out << text;
    // The size test also guards the unsigned subtraction, which would wrap for a text longer than
    // the width. The spaces are written as a string, so the stream's fill and alignment do not
    // matter.
    if (text.size() < width)
        out << std::string(width - text.size(), ' ');
}

void WriteHexOffset(std::ostream& out, uint64_t value)
{
    // The base and the fill stay set on a stream, so both are put back; otherwise later numbers
    // would come out in hex or padded with zeros. 4660 is written as " 0x0000001234".
    out << " 0x" << std::hex << std::setfill('0') << std::setw(10) << value << std::dec << std::setfill(' ');
}

std::string DescriptorName(const SChannelDescriptor& d)
{
    // The name may fill its whole field without a terminating NUL, so the search is bounded by the
    // field's size and the full field is taken when no NUL turns up.
    const void* nul = std::memchr(d.name, 0, sizeof d.name);
    const size_t n = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - d.name) : sizeof d.name;
    return std::string(d.name, n);
}

// Without a NUL, find returns npos and substr then keeps the whole text.
std::string UpToNul(const std::string& text) { return text.substr(0, text.find('\0')); }

// Fills four texts for one ident. All are overwritten or cleared first, so nothing from an earlier
// record survives, and an ident without a name leaves all four empty.
void DescribeIdentVersions(const SLmIdentRecord& record, std::wstring& name, std::wstring& serial,
                           std::wstring& firmware, std::wstring& hardware)
{
    name = IdentDeviceName(record);
    serial.clear();
    firmware.clear();
    hardware.clear();
    if (name.empty())
        return;
    // A serial number of 0 means there is none to show, and the text stays empty.
    if (const uint32_t number = GetIdentSerialNumber(record); number != 0)
        serial = std::to_wstring(number);
    if (VersionPresent(record.data() + kFirmwareAt))
        firmware = L"FW." + Utf8ToWString(VersionText(record.data() + kFirmwareAt));
    if (VersionPresent(record.data() + kHardwareAt))
        hardware = L"HW." + Utf8ToWString(VersionText(record.data() + kHardwareAt));
}

void WriteIdentLines(std::ostream& out, const SLmIdentRecord& record, const std::string& label)
{
    const std::wstring name = IdentDeviceName(record);
    if (name.empty())
    {
        // A non-zero code without a name is worth a note in the report. Code 0 writes nothing, not
        // even the label.
        if (GetIdentDeviceCode(record) != 0)
            out << "\n"
                << label << "\n"
                << "Bad ident or unrecognized device"
                << "\n";
        return;
    }
    if (!label.empty())
        out << "\n" << label << "\n";
    out << "\n" << WStringToUtf8(name);
    if (const uint32_t serial = GetIdentSerialNumber(record); serial != 0)
        out << " -> ID " << serial;
    out << "\n";
    // The order here is the order of the printed lines, not of the bytes: recovery lies first in
    // the record but is printed second. A version that is not present gets no line.
    const std::pair<const char*, size_t> versions[] = {
        {"firmware ", kFirmwareAt}, {"recovery ", kRecoveryAt}, {"hardware ", kHardwareAt}};
    for (const auto& [text, at] : versions)
        if (VersionPresent(record.data() + at))
            out << text << VersionText(record.data() + at) << "\n";
}

void WriteChannelDescription(std::ostream& out, uint32_t idx, const SChannelDescriptor& d)
{
    // setw applies to the next item only, hence its repetition. It sets a minimum, so a larger
    // number is written in full and widens its line.
    out << "idx " << std::setw(3) << idx << " / "
        << "id " << std::setw(3) << d.id << " / "
        << "device_code " << std::setw(5) << d.device_code << " / " << ChannelTypeText(d.type) << "id_in_device "
        << std::setw(5) << d.id_in_device << " / "
        << "device_serial " << std::setw(10) << d.device_serial << " / "
        << "fp_code " << std::setw(10) << d.fp_code << " / ";
    WritePadded(out, DescriptorName(d), 30);
    out << " / "
        << "fmt   " << SampleFormatText(d.fmt) << "raw   " << SampleFormatText(d.raw) << "\n";
}

// ---- The report -----------------------------------------------------------------------------------

void CTlmReport::Write(const std::wstring& reportPath) const
{
    const ConverterOptions& options = *GetConverterOptions();
    // The report is collected in memory and written once at the end. Only GPS traces that get
    // files of their own are written on the way.
    std::ostringstream out;
    // A new stream takes the global locale, which might group digits or use a decimal comma. The
    // classic locale keeps numbers in one form on every machine.
    out.imbue(std::locale::classic());
    WriteGeneralSections(out);
    if (options.statMisure)
        WriteChannelStatisticsSection(out);
    if (options.statLap)
    {
        out << "\n\n";
        WriteReport(out, parser_.GetLapStats(), "Laps in data stream");
        WriteBeaconPositions(out);
    }
    // The timeline needs both options switched on and a parse that kept one.
    if (options.statMisure && options.statsWhenSamples && parser_.HasTimeline())
        WriteReport(out, parser_.GetTimeline());
    // Must run before the file is written, because the text of a lone trace is added to `out`.
    WriteGpsTraceReports(out, reportPath);
    // With an empty path the sections are still built, but no report file is written.
    if (!reportPath.empty())
        IFileSystem::ScriviTextSuFile(reportPath, out.str());
}

// These sections do not depend on the options; Write adds the optional ones after them.
void CTlmReport::WriteGeneralSections(std::ostream& out) const
{
    // The date may be missing, in which case the heading is still written with nothing after it.
    const std::tm* when = parser_.GetDateTime();
    out << "\n"
        << "Kel - Date and Time: " << (when != nullptr ? WStringToUtf8(TmToDateTimeText(*when)) : "") << "\n";
    WriteDevices(out);
    WriteChannelDescriptions(out);
    WriteEcus(out);
    WriteUserAndTrack(out);
}

void CTlmReport::WriteDevices(std::ostream& out) const
{
    out << "\n"
        << "Kel - Devices information"
        << "\n";
    const std::pair<const LmIdentMap*, const char*> identMaps[] = {{&parser_.GetLoggerIdents(), "MAIN ident"},
                                                                   {&parser_.GetDevices(), "NET ident"}};
    for (const auto& [map, firstLabel] : identMaps)
    {
        // Set anew for each map, so the main and the net idents each pass their own label with
        // their first record and an empty one with the rest.
        bool first = true;
        for (const auto& [key, records] : *map)
            for (const SLmIdentRecord& record : records)
            {
                WriteIdentLines(out, record, first ? firstLabel : "");
                first = false;
            }
    }
}

void CTlmReport::WriteChannelDescriptions(std::ostream& out) const
{
    out << "\n"
        << "Kel - Channels information"
        << "\n";
    if (!parser_.GetChannelMap().empty())
    {
        out << "\n"
            << "S Channels"
            << "\n";
        // Converters may be null in this map; those entries get no line.
        for (const auto& [idx, converter] : parser_.GetChannelMap())
            if (converter != nullptr)
                WriteChannelDescription(out, idx, converter->GetDescriptor());
    }
    const std::pair<const TlmChannelSetMap*, const char*> setMaps[] = {{&parser_.GetAcquisitionMap(), "AcquisDescs"},
                                                                       {&parser_.GetGroupMap(), "Groups"}};
    for (const auto& [map, heading] : setMaps)
    {
        if (map->empty())
            continue;
        out << "\n" << heading << "\n";
        // The index printed for a member is the key of its set, so all members of one set show the
        // same idx and differ by their descriptors.
        for (const auto& [key, set] : *map)
        {
            if (set == nullptr || set->payload == nullptr)
                continue;
            // The payload's count was checked against its id list when the set was built; the
            // members are never read beyond that list.
            const size_t count = std::min(set->ids.size(), set->members.size());
            // Member slots can be null, so a set may print fewer lines than it has ids.
            for (size_t i = 0; i < count; ++i)
                if (const CCanaleTLM* member = set->members[i])
                    WriteChannelDescription(out, key, member->GetDescriptor());
        }
    }

    if (!parser_.GetCanMsgMap().empty())
    {
        out << "\n"
            << "CAN Msgs"
            << "\n";
        static const char* const kKinds[] = {"S idx ", "M idx ", "G idx ", "A idx "};
        for (const auto& [v, assembler] : parser_.GetCanMsgMap())
        {
            if (assembler == nullptr)
                continue;
            // The key packs a kind and an index as kind * 65535 + index. For 131075 the division
            // gives 2 and the remainder 5, printed as "G idx 5". A kind outside the table prints
            // "? idx " and is not used as an index.
            const int32_t kind = v / 65535;
            out << (kind >= 0 && kind < 4 ? kKinds[kind] : "? idx ") << v % 65535 << "\n";
            const SCanMsgAssembler& a = *assembler;
            WriteOffsetList(out, "   Err m_err_dim_trama           ", a.m_err_dim_trama);
            WriteOffsetList(out, "   Err m_err_lun_residua         ", a.m_err_lun_residua);
            WriteOffsetList(out, "   Err m_err_parentesi           ", a.m_err_parentesi);
            WriteOffsetList(out, "   Err m_err_frame_n_gia_presente", a.m_err_frame_n_gia_presente);
            WriteOffsetList(out, "   Err m_err_highest_frame       ", a.m_err_highest_frame);
            WriteOffsetList(out, "   Err m_err_riscostruisci_ich   ", a.m_err_riscostruisci_ich);
            WriteOffsetList(out, "   Err m_err_riscostruisci_ptr   ", a.m_err_riscostruisci_ptr);
            WriteOffsetList(out, "   Err m_err_interpreta          ", a.m_err_interpreta);
        }
    }
}

void CTlmReport::WriteEcus(std::ostream& out) const
{
    out << "\n"
        << "Kel - ECU information"
        << "\n";
    // ECUs are numbered from 1 in list order; the number is not stored with the ECU.
    int number = 1;
    for (const SLmDeviceInfo& ecu : parser_.GetDeviceInfo())
    {
        out << "ECU " << number++ << "\n";
        const auto& t = ecu.texts;
        // The flag picks the layout: seven lines when it is set, otherwise just manufacturer and
        // model.
        if (ecu.flag != 0)
        {
            // EcuText says "not received" only for an empty string. A text that starts with a NUL
            // did arrive, so it prints as a blank.
            out << "bus number           " << EcuText(t[kEcuBusNumber]) << "\n";
            out << "bus type             " << EcuText(t[kEcuBusType]) << "\n";
            out << "driver version       " << EcuText(t[kEcuDriverVersion]) << "\n";
            out << "manufacturer label   " << EcuText(t[kEcuManufacturer]) << "\n";
            out << "manufacturer id      " << EcuText(t[kEcuManufacturerId]) << "\n";
            out << "model label          " << EcuText(t[kEcuModel]) << "\n";
            out << "model id             " << EcuText(t[kEcuModelId]) << "\n";
        }
        else
        {
            out << "manufacturer " << EcuText(t[kEcuManufacturer]) << "\n";
            out << "model        " << EcuText(t[kEcuModel]) << "\n";
        }
    }
}

void CTlmReport::WriteUserAndTrack(std::ostream& out) const
{
    const SLmSession* session = parser_.GetCurrentSession();
    // Taking a pointer to member lets one lambda serve each text field. Without a current session
    // the headings and labels are still written, with blank values.
    const auto text = [session](std::string SLmSession::*field) {
        return UpToNul(session != nullptr ? session->*field : EmptyText());
    };
    out << "\n"
        << "Kel - User information"
        << "\n";
    out << "Racer:        " << text(&SLmSession::racer) << "\n";
    out << "Vehicle:      " << text(&SLmSession::vehicle) << "\n";
    out << "Championship: " << text(&SLmSession::championship) << "\n";
    out << "Session Type: " << text(&SLmSession::sessionType) << "\n";
    out << "Race Mode:    " << text(&SLmSession::raceMode) << "\n";

    out << "\n"
        << "Kel - Track information"
        << "\n";
    out << "Track name: " << text(&SLmSession::track) << "\n";
    out << "Track type: " << text(&SLmSession::trackType) << "\n";
    if (session != nullptr)
    {
        // Layout read from the track record: the id at byte 32, six latitude and longitude pairs
        // from byte 36 to 83, the guid at 88. The record must therefore hold at least 96 bytes.
        const uint8_t* record = session->trackRecord.data();
        out << "id   " << ReadLE32s(record + 32) << "\n";
        out << "guid " << ReadLE64(record + 88) << "\n";
        for (size_t i = 0; i < 6; ++i)
        {
            // Pairs are 8 bytes apart: for i = 1 the latitude is at 44 and the longitude at 48.
            const int32_t latitude = ReadLE32s(record + 36 + 8 * i);
            const int32_t longitude = ReadLE32s(record + 40 + 8 * i);
            // A pair of zeros is an unused point and is skipped. Values are in 1e-7 degrees, so
            // 451234567 is 45.1234567. Ten significant digits leave room for three before the
            // point and seven after; the default six would print 45.1235.
            if (latitude != 0 || longitude != 0)
                out << "lat: " << std::setprecision(10) << latitude * 1e-7 << " lon: " << longitude * 1e-7 << "\n";
        }
    }
}

void CTlmReport::WriteGpsTraceReports(std::ostream& report, const std::wstring& reportPath) const
{
    const ConverterOptions& options = *GetConverterOptions();
    const SLmTrackReference& track = parser_.GetTrackReference();
    // Packs the latitude into the low 32 bits and the longitude into the high 32. The casts to
    // unsigned come first because a negative latitude widened directly would set all the upper
    // bits and drown the longitude.
    const uint64_t reference =
        uint64_t{static_cast<uint32_t>(track.latitude)} | uint64_t{static_cast<uint32_t>(track.longitude)} << 32;
    const LmGpsTraceMap& traces = parser_.GetGpsTraces();
    const std::vector<uint32_t>& lapClocks = parser_.GetLapStats().lapClocks;
    for (const auto& [name, pointer] : traces)
    {
        ILmGpsTrace* trace = pointer;
        if (trace == nullptr)
            continue;
        // Each trace gets a stream of its own, because where the text goes is decided only after
        // it is known to be non-empty. The locale has to be set again for each new stream.
        std::ostringstream out;
        out.imbue(std::locale::classic());
        if (options.statGps)
            trace->WriteStreamStatistics(out);
        if (options.gpsSamples)
        {
            out << "\n"
                << "Kel - GPS information"
                << "\n";
            trace->WriteSamplesReport(out, lapClocks, reference, false);
        }
        // Independent of the option above: with both set, the trace is written twice, the second
        // time with the last argument true.
        if (options.gpsSamplesFull)
        {
            out << "\n"
                << "Kel - FULL GPS information"
                << "\n";
            trace->WriteSamplesReport(out, lapClocks, reference, true);
        }
        const std::string text = out.str();
        // With none of the three options set nothing was written, so no file is made for the
        // trace.
        if (text.empty())
            continue;
        // Counts the entries of the map, including null traces and those without text. With two
        // entries, even if only one has text, that text goes to a file of its own and not into the
        // report.
        if (traces.size() < 2)
        {
            report << text;
            continue;
        }
        // A trace's own file: the report path without its last extension, then the trace name.
        const std::string traceName = UpToNul(name);
        const size_t dot = reportPath.rfind(L'.');
        // The name becomes part of a path, so it must pass as a plain extension. If it does not,
        // or the report path is empty or has no dot, this trace's text is skipped and the loop
        // goes on.
        if (reportPath.empty() || dot == std::wstring::npos || !ConverterOptions::IsPlainFileExtension("." + traceName))
            continue;
        // For a report "run.txt" and a trace "GPS1" the file is "run.GPS1.log".
        IFileSystem::ScriviTextSuFile(reportPath.substr(0, dot) + L"." + Utf8ToWString(traceName) + L".log", text);
    }
}
