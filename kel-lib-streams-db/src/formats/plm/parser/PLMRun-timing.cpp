// The timing modes of a drag run: the distance profile calibrated stretch by stretch against the
// run sheet's timing times, the ET prediction from a reference speed curve, the readings of the
// run sheet, and the ET-prediction files.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kel-lib-streams-db/src/formats/plm/parser/PLM.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PLMRun.h"
#include "kel-lib-streams-db/src/formats/plm/parser/PlmHelpers.h"
#include "kel-lib-streams-db/src/formats/plm/sensors/Sensori.h"
#include "kel-lib-streams-db/src/formats/transforms/PolyFit.h"
#include "kel-lib-utils/src/units/UserUnitsOfMeasureManager/user-units-and-ndec-per-fid.h"
#include "platform/fs.h"

namespace
{
// Run-sheet fields of the timing modes.
constexpr size_t kT60 = 515, kT330 = 519, kT660 = 523, kT1000 = 527, kT1320 = 531;
constexpr size_t kMaxRpm = 565, kMaxEgt = 573, kMaxCht = 577, kLaunchRpm = 581, kLaunchEgt = 585, kLaunchCht = 589;
constexpr size_t kEtFlag = 1253, kEt = 1257, kTopSpeed = 1261, kShiftRpm = 1265, kShiftDistance = 1269;
constexpr size_t kShaftRpm = 1273, kShaftDistance = 1277;
constexpr size_t kCarReaction = 1281, kShiftTime = 1285, kShaftTime = 1289;
// PutSheetTime writes each of these together with its counterpart on the line above, holding ten
// times the same value. A new time field needs both offsets, or readers of the two fields will
// disagree.
constexpr size_t kCarReactionTenths = 1325, kShiftTimeTenths = 1333, kShaftTimeTenths = 1337;
constexpr float kFeetPerSecondPerMph = 1.466667f, kMetresPerSecondPerKmh = 0.2777778f;

// The first index whose distance exceeds the threshold; an index of 0 counts as not found, so the
// search goes on. With `before`, the index before that one (again 0 = not found).
int32_t Mark(const std::vector<CEtpTable::SPoint>& points, float threshold, bool before)
{
    for (size_t i = 0; i < points.size(); ++i)
    {
        // The test is on the resulting index, not on i. For distances 10, 61, 70 and a threshold
        // of 60, the plain search returns 1 at the second point. With `before` that point would
        // give 0, so the search moves on to the third point and also returns 1.
        const int32_t mark = static_cast<int32_t>(i) - (before ? 1 : 0);
        if (points[i].distance > threshold && mark > 0)
            return mark;
    }
    return 0;
}

// Three distances that pin a speed curve: the start mark, where the fraction is 0, a middle mark
// that fixes the scale between two curves, and the finish. BuildEtpProfile and PrepareTable must
// use the same marks, because a file written by the first is read as the reference table by the
// second.
struct SMarks
{
    float m1, m2, m3;
};
SMarks MarksOf(int32_t distance)
{
    switch (distance)
    {
    case 330: return {60, 150, 330};
    case 1320: return {660, 1000, 1320};
    case 500: return {60, 100, 500};
    // A distance not listed falls back to the 660 marks, whose finish is then 660 whatever
    // distance was passed.
    default: return {60, 330, 660};
    }
}

// In-place centred means of `width` points over the indexes that hold them whole.
template <class Get>
void SmoothInPlace(size_t n, size_t width, Get value)
{
    // The width must be odd, because the loop adds 2 * half + 1 points but divides by width.
    // Points to the left of i have already been smoothed when they are summed, so the result
    // differs from a mean over a copy. For 0, 0, 3, 0 and a width of 3, index 1 becomes 1 and
    // index 2 becomes (1 + 3 + 0) / 3 = 1.333. The first and last `half` points keep their values.
    const size_t half = width / 2;
    for (size_t i = half; i + half < n; ++i)
    {
        float sum = 0.0f;
        for (size_t k = i - half; k <= i + half; ++k)
            sum += value(k);
        value(i) = sum / static_cast<float>(width);
    }
}

// Writes the lines as a text file (CR LF), replacing one at the path.
bool WriteLines(const std::wstring& path, const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return platform::fs::ReplaceFileContents(platform::fs::ToSystemPath(path), text.data(), text.size());
}

// The fixed rows of the default profile; the rows between them rise linearly.
struct SEtpDefaultRow
{
    int index;
    double distance, value;
};
constexpr SEtpDefaultRow kDefaultRows[] = {{0, 58.750, 23.604},    {1, 60.536, 24.025},    {2, 62.293, 24.272},
                                           {110, 329.472, 41.284}, {210, 654.976, 48.575}, {211, 658.475, 48.669},
                                           {212, 661.963, 48.768}};
} // namespace

// Expands the fixed rows into 213 lines of index, distance, speed and fraction, in the
// tab-separated layout that LoadTable reads back. Row 111, for example, lies 1/100 of the way from
// row 110 to row 210 and becomes 332.727, 41.357 and 0.705.
std::vector<std::string> DefaultEtpLines()
{
    std::vector<std::string> lines;
    for (size_t r = 0; r + 1 < std::size(kDefaultRows); ++r)
    {
        const SEtpDefaultRow &a = kDefaultRows[r], &b = kDefaultRows[r + 1];
        // Each segment stops before its end row, since the next segment starts with it. The last
        // segment alone includes its end row, so no index is written twice and 212 is not lost.
        for (int i = a.index; i < b.index || (i == b.index && r + 2 == std::size(kDefaultRows)); ++i)
        {
            const double u = static_cast<double>(i - a.index) / (b.index - a.index);
            const double d = a.distance + (b.distance - a.distance) * u, v = a.value + (b.value - a.value) * u;
            char line[96];
            // The two constants are the speeds of the first and last fixed rows, so the fraction
            // runs from 0 to 1. They must change together with kDefaultRows.
            std::snprintf(line, sizeof line, "%d\t%.3f\t%.3f\t%.3f", i, d, v, (v - 23.604) / (48.768 - 23.604));
            lines.push_back(line);
        }
    }
    return lines;
}

bool WriteDefaultEtpFile(const std::wstring& folder)
{
    return WriteLines(MakeEtpFilePath(folder, L"Default"), DefaultEtpLines());
}

// Creates the folder level by level and makes sure it holds a default profile. An existing default
// file is left as it is, so changes made to it survive.
bool EnsureEtpFolder(const std::wstring& folder)
{
    // The search starts at 1 so that a leading separator does not produce an empty folder name.
    // The results of MakeFolder are ignored here, because a level may already exist; the Stat
    // below decides whether the whole path is there.
    for (size_t at = folder.find_first_of(L"/\\", 1); at != std::wstring::npos;
         at = folder.find_first_of(L"/\\", at + 1))
        platform::fs::MakeFolder(folder.substr(0, at));
    platform::fs::MakeFolder(folder);
    platform::fs::FileStat st;
    if (platform::fs::Stat(folder, st) != platform::SysError::None || !st.isFolder)
        return false;
    if (platform::fs::Stat(MakeEtpFilePath(folder, L"Default"), st) == platform::SysError::None)
        return true;
    return WriteDefaultEtpFile(folder);
}

// Joins the two texts with an underscore and removes what could turn the name into a path.
// Separators go first, so that "./." becomes ".." and is still caught by the second loop. Bytes of
// 0x80 and above are kept.
std::string EtpFileName(const std::string& sessionText, const std::string& runText)
{
    std::string name = sessionText + "_" + runText, clean;
    for (char c : name)
        if (c != '/' && c != '\\' && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
            clean += c;
    for (size_t at; (at = clean.find("..")) != std::string::npos;)
        clean.erase(at, 2);
    return clean;
}

// Turns a measured run into a reference profile file: it smooths the speeds, finds the marks of
// drag distance g, expresses the speeds between start and finish as fractions, and writes one line
// per point. Both vectors are taken by value because they are modified here. It returns false
// without writing when there are no points or when a mark is not reached.
bool BuildEtpProfile(const CEtpTable& table, std::vector<float> d, std::vector<float> v, int32_t g,
                     const std::string& sessionText, const std::string& runText)
{
    const size_t n = std::min(d.size(), v.size());
    if (n == 0)
        return false;
    auto value = [&](size_t i) -> float& { return v[i]; };
    if (n >= 3)
        SmoothInPlace(n, 3, value);
    if (n >= 5)
        SmoothInPlace(n, 5, value);
    if (n > 6)
        SmoothInPlace(n, 7, value);
    if (!(d[n - 1] > static_cast<float>(g)) && d[n - 1] > 0.0f)
    {
        const float k = 1.01f * static_cast<float>(g) / d[n - 1];
        for (size_t i = 0; i < n; ++i)
            d[i] = k * (i < table.Table().size() ? table.Table()[i].distance : d[i]);
    }
    const SMarks marks = MarksOf(g);
    // -2 means that no start mark was found yet, while -1 is a real result: point 0 is already
    // past the mark. Point 1 is excluded so that the start mark does not become index 0. For
    // middle and f, 0 can mean "not found" because point 0 is not accepted for them.
    int64_t s = -2, middle = 0, f = 0;
    for (size_t i = 0; i < n; ++i)
    {
        if (s == -2 && d[i] > marks.m1 && i != 1)
            s = static_cast<int64_t>(i) - 1;
        if (!middle && i > 0 && d[i] > marks.m2)
            middle = static_cast<int64_t>(i);
        if (!f && i > 0 && d[i] > marks.m3)
            f = static_cast<int64_t>(i);
    }
    if (s == -2 || !middle || !f)
        return false;
    // Points outside s to f keep the fraction 0. Inside, the start mark gets 0 and the finish gets
    // 1. With speeds of 40 at s and 90 at f, a point at 65 gets 25 / 50 = 0.5. Equal speeds at
    // both marks would divide by 0, so they leave all fractions at 0.
    std::vector<float> fraction(n, 0.0f);
    // A start mark before the profile (point 0 already past it) leaves every fraction 0.
    if (s >= 0 && v[f] != v[s])
        for (int64_t i = s; i <= f; ++i)
            fraction[i] = (v[i] - v[s]) / (v[f] - v[s]);
    const std::string name = EtpFileName(sessionText, runText);
    if (name.empty() || !EnsureEtpFolder(table.Folder()))
        return false;
    std::vector<std::string> lines;
    for (size_t i = 0; i < n; ++i)
    {
        char line[128];
        std::snprintf(line, sizeof line, "%zu\t%g\t%g\t%g", i, d[i], v[i], fraction[i]);
        lines.push_back(line);
    }
    std::wstring wide(name.begin(), name.end());
    // Where char is signed, the constructor above extends the sign of bytes from 0x80 up. Going
    // through unsigned char gives each byte its own value from 0 to 255, so 0xE9 becomes wide
    // character 0xE9.
    for (size_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<unsigned char>(name[i]);
    return WriteLines(MakeEtpFilePath(table.Folder(), wide), lines);
}

// Tries the table file, then the default file, and as a last step creates the default file and
// reads that. A failure returns before table_ is cleared, so a table loaded earlier stays in
// place.
bool CEtpTable::LoadTable()
{
    std::string text;
    bool read = platform::fs::ReadRegularFile(MakeEtpFilePath(folder_, L""), text) == platform::SysError::None;
    if (!read)
        read = platform::fs::ReadRegularFile(MakeEtpFilePath(folder_, L"Default"), text) == platform::SysError::None;
    if (!read && EnsureEtpFolder(folder_))
        read = platform::fs::ReadRegularFile(MakeEtpFilePath(folder_, L"Default"), text) == platform::SysError::None;
    if (!read)
        return false;
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();)
    {
        // A text without a final line feed still yields its last line, because npos is cut to the
        // text size. The carriage return stays on the line, which does no harm as sscanf stops
        // after the fourth number.
        const size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    if (lines.size() < 20)
        return false;
    table_.clear();
    for (const std::string& line : lines)
    {
        int index = 0;
        SPoint p;
        // Lines that do not hold four numbers are skipped, and the minimum of 20 above counts
        // lines, not points. The table can therefore be shorter than 20 points or even empty after
        // a successful load, which is why PrepareTable and MapOntoTable test for an empty table.
        if (std::sscanf(line.c_str(), "%d\t%f\t%f\t%f", &index, &p.distance, &p.speed, &p.fraction) == 4)
            table_.push_back(p);
    }
    return true;
}

// Loads the run into both curves, then smooths only the measured one. The predicted curve starts
// with the raw speeds, and these remain wherever MapOntoTable does not overwrite them. Each wider
// pass works on the result of the narrower ones and runs only if its window fits into the points.
void CEtpTable::SetMeasured(const float* profile, const float* speed, uint32_t count)
{
    measured_.assign(count, SPoint{});
    predicted_.assign(count, SPoint{});
    for (uint32_t i = 0; i < count; ++i)
        measured_[i] = predicted_[i] = SPoint{profile[i], speed[i], 0.0f};
    auto value = [&](size_t i) -> float& { return measured_[i].speed; };
    const size_t n = count;
    if (n >= 3)
        SmoothInPlace(n, 3, value);
    if (n > 4)
        SmoothInPlace(n, 5, value);
    if (n > 6)
        SmoothInPlace(n, 7, value);
    if (n > 8)
        SmoothInPlace(n, 9, value);
}

// Scales the table so that it ends 1% past x, and leaves a table that already reaches beyond x
// alone. A table ending at 600 with x = 660 gets the factor 1.111 and ends at 666.6.
void CEtpTable::StretchTable(float x)
{
    if (table_.empty() || x < table_.back().distance || table_.back().distance <= 0.0f)
        return;
    const float k = 1.01f * x / table_.back().distance;
    for (SPoint& p : table_)
        p.distance *= k;
}

// Brings the reference table to the drag distance, finds the marks in both curves and recomputes
// the fractions. It needs the table from LoadTable and the curves from SetMeasured, and must run
// before MapOntoTable, which relies on the six marks.
void CEtpTable::PrepareTable(int32_t distance)
{
    const float d = static_cast<float>(distance);
    if (!table_.empty() && !(table_.back().distance > d) && table_.back().distance > 0.0f)
    {
        // Mark looks for a distance strictly greater than the finish, so the table has to end past
        // it. A table ending at 661.963 used for 1320 is multiplied by about 2.014 and ends at
        // 1333.2.
        const float k = d * 1.01f / table_.back().distance;
        for (SPoint& p : table_)
            p.distance *= k;
    }
    const SMarks m = MarksOf(distance);
    t1_ = Mark(table_, m.m1, true);
    t2_ = Mark(table_, m.m2, false);
    t3_ = Mark(table_, m.m3, false);
    m1_ = Mark(measured_, m.m1, true);
    m2_ = Mark(measured_, m.m2, false);
    m3_ = Mark(measured_, m.m3, false);
    if (table_.empty())
        return;
    // These two speeds are read before the smoothing below changes them in place, so the span
    // comes from the unsmoothed curve, whereas base is read from the smoothed one. Moving either
    // line changes the fractions.
    const float y3 = table_[t3_].speed, y1 = table_[t1_].speed;
    auto value = [&](size_t i) -> float& { return table_[i].speed; };
    if (table_.size() >= 3)
        SmoothInPlace(table_.size(), 3, value);
    if (table_.size() > 4)
        SmoothInPlace(table_.size(), 5, value);
    const float span = y3 - y1;
    const float base = table_[t1_].speed;
    for (int32_t i = t1_; i <= t3_; ++i)
        table_[i].fraction = span != 0.0f ? table_[i].speed / span - base / span : 0.0f;
}

// Predicts the run's speeds by laying the table's shape over the measured start. The measured
// speeds at the first two marks give the scale, the table's fraction at each distance gives the
// speed, and the distances are then rebuilt from those speeds.
void CEtpTable::MapOntoTable()
{
    const int32_t n = static_cast<int32_t>(measured_.size());
    if (table_.empty() || n == 0 || m1_ >= n || m2_ >= n)
        return;
    const float a = measured_[m2_].speed, b = measured_[m1_].speed, c = table_[t2_].fraction;
    // Speed per unit of fraction. With 40 at the first mark, 90 at the second and a table fraction
    // of 0.5 there, the slope is 100, so a point with fraction 0.7 is predicted at 40 + 70 = 110.
    const float slope = c != 0.0f ? (a - b) / c : 0.0f;
    float s = 0.0f;
    for (int32_t i = m1_; i < n; ++i)
    {
        const float di = measured_[i].distance;
        // Starting at 1 or later keeps j - 1 valid. The search finds the first table point past
        // the measured distance; when there is none, the loop ends and the remaining points keep
        // what SetMeasured gave them.
        size_t j = std::max<int32_t>(t1_, 1);
        while (j < table_.size() && !(table_[j].distance > di))
            ++j;
        if (j >= table_.size())
            break;
        const SPoint &lo = table_[j - 1], &hi = table_[j];
        const float u = hi.distance != lo.distance ? (di - lo.distance) / (hi.distance - lo.distance) : 0.0f;
        predicted_[i].fraction = lo.fraction + (hi.fraction - lo.fraction) * u;
        predicted_[i].speed = slope * predicted_[i].fraction + b + s;
        // Past the middle mark, a measured speed above the prediction raises all later predictions
        // by the difference. The point itself is not changed: 112 measured against 110 predicted
        // adds 2 from the next point on.
        if (i > m2_ && measured_[i].speed > predicted_[i].speed)
            s += measured_[i].speed - predicted_[i].speed;
    }
    predicted_[m1_].distance = measured_[m1_].distance;
    // Each step keeps the time of the measured step and replaces its speed. A measured step of 2
    // at speed 80 becomes 2 / 80 * 84 = 2.1 when 84 is predicted. The test on the speed avoids a
    // division by 0.
    for (int32_t j = m1_ + 1; j < n; ++j)
        predicted_[j].distance =
            measured_[j - 1].speed > 0.0f
                ? predicted_[j - 1].distance + (measured_[j].distance - measured_[j - 1].distance) /
                                                   measured_[j - 1].speed * predicted_[j - 1].speed
                : 0.0f;
}

// Runs the whole prediction and stores in outMs the predicted time between two distances, not from
// the start of the run. The return value is 0 in both outcomes. When no table can be loaded outMs
// is not touched, so the caller must initialise it.
int CEtpTable::PredictEt(const SInput& in, int32_t& outMs)
{
    if (!LoadTable())
        return 0;
    SetMeasured(in.profile, in.speed, in.count);
    PrepareTable(in.distance);
    MapOntoTable();
    float d1 = 60, d2 = 660;
    if (in.distance == 330)
        d2 = 330;
    else if (in.distance == 1320)
        d1 = 600, d2 = 1320;
    else if (in.distance == 500)
        d2 = 500;
    const int32_t a = Mark(predicted_, d1, true), e = Mark(predicted_, d2, false);
    const float p = static_cast<float>(in.periodMs);
    // Two equal neighbouring distances add nothing instead of dividing by 0, and a part that no
    // 32-bit count holds (a tiny step far from the mark) adds nothing either.
    auto part = [&](float wanted, int32_t k) {
        const float step = predicted_[k + 1].distance - predicted_[k].distance;
        const float t = step != 0.0f ? std::trunc(p * (wanted - predicted_[k].distance) / step) : 0.0f;
        return std::fabs(t) < 2147483648.0f ? static_cast<int32_t>(t) : 0;
    };
    // Both crossings are interpolated within their sample. With a period of 10, a start crossing
    // halfway after sample 120 lies at 1205 ms and a finish crossing halfway after sample 699 at
    // 6995 ms, which gives 5790. A mark that was not found makes the result 0.
    outMs = a && e ? in.periodMs * (e - 1) + part(d2, e - 1) - (a * in.periodMs + part(d1, a)) : 0;
    if (in.predictedSpeed)
        for (size_t i = 0; i < in.count && i < in.predictedSpeed->size(); ++i)
            (*in.predictedSpeed)[i] = predicted_[i].speed;
    return 0;
}

// Without a run sheet the readers below return 0 and the writers do nothing, so the computations
// need no check of their own. A 0 from these readers can therefore mean an unset field or no
// sheet.
uint32_t CPLMRun::SheetU32(size_t offset) const
{
    const uint8_t* sheet = file_->RunSheet(sheet_);
    return sheet ? plm::Get<uint32_t>(sheet, offset) : 0;
}
float CPLMRun::SheetFloat(size_t offset) const
{
    const uint8_t* sheet = file_->RunSheet(sheet_);
    return sheet ? plm::Get<float>(sheet, offset) : 0.0f;
}
void CPLMRun::PutSheet(size_t offset, uint32_t value)
{
    if (uint8_t* sheet = file_->RunSheet(sheet_))
        plm::Put<uint32_t>(sheet, offset, value);
}
void CPLMRun::PutSheetFloat(size_t offset, float value)
{
    if (uint8_t* sheet = file_->RunSheet(sheet_))
        plm::Put<float>(sheet, offset, value);
}
void CPLMRun::PutSheetTime(size_t ms, size_t tenths, uint32_t value)
{
    PutSheet(ms, value);
    PutSheet(tenths, value * 10);
}

// The flag is set by CalibrateStretch when the predicted time is lower than the sheet's time for
// the same distance.
bool CPLMRun::IsEtBelowSheet() const { return SheetU32(kEtFlag) == 1; }

// Searches the physical rows that have values for one of the names. The names have equal rank and
// the last matching row wins, not the first. The result is -1 when no row matches.
int CPLMRun::NamedRow(std::initializer_list<const char*> names) const
{
    int found = -1;
    for (int row = 0; row < file_->PhysicalCount(); ++row)
        for (const char* name : names)
            if (file_->RowName(row) == name && file_->RowFloats(row))
                found = row;
    return found;
}

// Converts a span in ms from the lap's start into the sample range first to end, with end
// exclusive and cut to the row's count. With a lap start of 1000, a period of 10 and a span of 200
// to 500, this gives samples 120 to 150. It returns false for an empty range, which protects the
// callers' division by end - first.
bool CPLMRun::Window(int row, uint32_t from, uint32_t to, int lap, uint64_t& first, uint64_t& end) const
{
    const SPlmChannelHeader* header = file_->ChannelHeader(row);
    const uint8_t* rec = file_->LapRecord(lap);
    if (!header || !rec || header->periodMs <= 0 || from >= to)
        return false;
    const uint64_t s = plm::Get<uint32_t>(rec, plm::lap::kStart), p = static_cast<uint64_t>(header->periodMs);
    first = (from + s) / p;
    end = std::min<uint64_t>((to + s) / p, file_->RowSampleCount(row));
    return first < end;
}

// Fills three sheet fields with the mean or the maximum of the RPM, EGT and CHT rows. A field that
// is not 0 is kept, so values already on the sheet are not replaced. The maximum starts from 0, so
// a row with only negative values gives 0.
void CPLMRun::FillReadings(const size_t (&fields)[3], uint32_t from, uint32_t to, int lap, bool mean)
{
    const int rows[3] = {NamedRow({"RPM"}), NamedRow({"EGT", "TEMP1"}), NamedRow({"CHT", "TEMP2"})};
    for (int i = 0; i < 3; ++i)
    {
        uint64_t first = 0, end = 0;
        if (rows[i] < 0 || SheetFloat(fields[i]) != 0.0f || !Window(rows[i], from, to, lap, first, end))
            continue;
        const float* v = file_->RowFloats(rows[i]);
        float sum = 0.0f, top = 0.0f;
        for (uint64_t k = first; k < end; ++k)
            sum += v[k], top = std::max(top, v[k]);
        PutSheetFloat(fields[i], mean ? sum / static_cast<float>(end - first) : top);
    }
}

void CPLMRun::ComputeLaunchReadings(uint32_t from, uint32_t to, int lap)
{
    FillReadings({kLaunchRpm, kLaunchEgt, kLaunchCht}, from, to, lap, true);
}

void CPLMRun::ComputeRunMaxima(uint32_t from, uint32_t to, int lap)
{
    FillReadings({kMaxRpm, kMaxEgt, kMaxCht}, from, to, lap, false);
}

// Takes the highest RPM in the span as the shift point and stores its value, distance and time.
// Unless forced, it runs only while the RPM or the distance is still 0. The distance comes from
// profiles_[0], which must be filled beforehand.
void CPLMRun::ComputeShiftPoint(uint32_t from, uint32_t to, int lap, bool force)
{
    const int rpm = NamedRow({"RPM"});
    uint64_t first = 0, end = 0;
    if (rpm < 0 || !(SheetFloat(kShiftRpm) == 0.0f || SheetFloat(kShiftDistance) == 0.0f || force) ||
        !Window(rpm, from, to, lap, first, end))
        return;
    const float* v = file_->RowFloats(rpm);
    const uint64_t p = static_cast<uint64_t>(file_->ChannelHeader(rpm)->periodMs);
    const uint64_t s = plm::Get<uint32_t>(file_->LapRecord(lap), plm::lap::kStart);
    auto timeOf = [&](uint64_t k) { return static_cast<uint32_t>(k * p > s ? k * p - s : 0); };
    float best = 0.0f;
    uint64_t at = first;
    for (uint64_t k = first; k < end; ++k)
    {
        // The strict comparison keeps the first of several equal peaks. The distance test comes
        // after it, so the first sample beyond 100 can still be the peak; later ones are not
        // looked at. Without a profile the whole span is searched.
        if (v[k] > best)
            best = v[k], at = k;
        if (!profiles_[0].empty() && ProfileValueAt(timeOf(k)) > 100.0f)
            break;
    }
    PutSheetFloat(kShiftRpm, best);
    PutSheetFloat(kShiftDistance, profiles_[0].empty() ? 0.0f : ProfileValueAt(timeOf(at)));
    PutSheetTime(kShiftTime, kShiftTimeTenths, timeOf(at));
}

// Finds the first millisecond at which the shaft row is above the RPM row. It steps through time
// and not through samples, because the two rows can have different periods. Each row is read as
// its held sample, with the last one repeated past the end, while the stored RPM is interpolated.
void CPLMRun::ComputeShaftLockup(uint32_t from, uint32_t to, int lap, bool force)
{
    const int rpm = NamedRow({"RPM"}), shaft = NamedRow({"SHAFT"});
    if (rpm < 0 || shaft < 0 || !(SheetFloat(kShaftRpm) == 0.0f || SheetFloat(kShaftDistance) == 0.0f || force) ||
        !file_->LapRecord(lap))
        return;
    const uint64_t s = plm::Get<uint32_t>(file_->LapRecord(lap), plm::lap::kStart);
    auto sampleAt = [&](int row, uint32_t t) {
        const uint64_t p = static_cast<uint64_t>(std::max<int16_t>(1, file_->ChannelHeader(row)->periodMs));
        const uint32_t n = file_->RowSampleCount(row);
        return n ? file_->RowFloats(row)[std::min<uint64_t>((t + s) / p, n - 1)] : 0.0f;
    };
    for (uint32_t t = from; t < to; ++t)
        if (sampleAt(shaft, t) > sampleAt(rpm, t))
        {
            PutSheetFloat(kShaftRpm, InterpolatePlmChannelAt(*file_, rpm, lap, t));
            PutSheetFloat(kShaftDistance, profiles_[0].empty() ? 0.0f : ProfileValueAt(t));
            PutSheetTime(kShaftTime, kShaftTimeTenths, t);
            return;
        }
    // No crossing was found: the fields are cleared so that a forced run does not leave results of
    // an earlier one.
    PutSheetFloat(kShaftRpm, 0.0f);
    PutSheetFloat(kShaftDistance, 0.0f);
    PutSheetTime(kShaftTime, kShaftTimeTenths, 0);
}

// Fits a cubic to the RPM of the 500 ms before the start offset and looks for its lowest point.
// The reaction is the time from there to the start: with an offset of 1800 and the minimum at
// 1520, 280 is stored, and 2800 in tenths. A reaction already on the sheet is kept.
void CPLMRun::ComputeCarReaction(uint32_t startOffset, int lap)
{
    const int rpm = NamedRow({"RPM"});
    const uint32_t l = startOffset;
    uint64_t first = 0, end = 0;
    const uint32_t from = l <= 500 ? 0 : l - 500;
    if (l == 0 || SheetU32(kCarReaction) != 0 || rpm < 0 || !Window(rpm, from, l + 1, lap, first, end))
        return;
    // The span runs to the sample at the start offset inclusive.
    const uint64_t p = static_cast<uint64_t>(file_->ChannelHeader(rpm)->periodMs);
    const double s = plm::Get<uint32_t>(file_->LapRecord(lap), plm::lap::kStart);
    end = std::min<uint64_t>((l + static_cast<uint64_t>(s)) / p + 1, file_->RowSampleCount(rpm));
    std::vector<double> x, y;
    for (uint64_t k = first; k < end; ++k)
    {
        x.push_back(static_cast<double>(k * p) - s);
        y.push_back(file_->RowFloats(rpm)[k]);
    }
    const int32_t count = static_cast<int32_t>(x.size());
    std::vector<double> fitted(x.size()), residuals(x.size()), scaled(x.size());
    double c[4] = {};
    bool failed = true;
    CPolyFit fit;
    // A cubic has four coefficients, so the fit is tried only with at least five samples. With
    // fewer, `failed` stays true and the function returns before x.front() could be read from an
    // empty vector.
    if (count > 4)
        fit.PolyFitSolve(x.data(), y.data(), count, 3, c, fitted.data(), residuals.data(), scaled.data(), failed);
    // A fit that fails leaves the car reaction 0.
    if (failed)
        return;
    auto cubic = [&](double t) { return c[0] + t * (c[1] + t * (c[2] + t * c[3])); };
    // Rounding inwards keeps the search at whole milliseconds between the first and last sample,
    // so the cubic is not evaluated outside the data it was fitted to.
    const int64_t t0 = static_cast<int64_t>(std::ceil(x.front())), t1 = static_cast<int64_t>(std::floor(x.back()));
    int64_t lowest = 0;
    double low = cubic(static_cast<double>(t0));
    for (int64_t t = t0 + 1; t <= t1; ++t)
        if (cubic(static_cast<double>(t)) < low)
            low = cubic(static_cast<double>(t)), lowest = t;
    PutSheetTime(kCarReaction, kCarReactionTenths,
                 lowest < static_cast<int64_t>(l) ? l - static_cast<uint32_t>(lowest) : 0);
}

// Stores the time just before the row began the rise that first exceeds the threshold. Shorter
// bursts that fall back to 0 are discarded.
void CPLMRun::FindStartOffset(int row, float threshold)
{
    const SPlmChannelHeader* header = file_->ChannelHeader(row);
    if (row < 0 || row >= file_->RowCount() || !header || !file_->RowFloats(row))
        return;
    PutSheet(kTimeStartOffset, 0);
    const uint8_t* lap = file_->LapRecord(firstLap_);
    if (!lap || header->periodMs <= 0)
        return;
    const uint32_t p = static_cast<uint32_t>(header->periodMs), n = file_->RowSampleCount(row);
    const uint64_t s = plm::Get<uint32_t>(lap, plm::lap::kStart);
    const float* v = file_->RowFloats(row);
    bool open = false;
    for (uint32_t i = 1; i < windowLength_ / p; ++i)
    {
        const uint64_t at = (s + uint64_t(p) * i) / p;
        if (at >= n)
            break;
        // The offset is written while searching and stands when the threshold is passed. With a
        // period of 10, a threshold of 40 and the values 0, 0, 5, 30, 45 for i = 1 to 5, the 5
        // stores 20, the 30 changes nothing and the 45 ends the search. A later 0 would have moved
        // the offset on.
        if (v[at] > 0.0f && !open)
            PutSheet(kTimeStartOffset, p * (i - 1)), open = true;
        else if (v[at] == 0.0f)
            PutSheet(kTimeStartOffset, p * (i - 1)), open = false;
        if (v[at] > threshold)
            return;
    }
    // The threshold was not passed, so the provisional offset is withdrawn. DetectStartOffset acts
    // only on an offset of 0 and can then supply one.
    PutSheet(kTimeStartOffset, 0);
}

namespace
{
// Repeats a pass with the factor until the distance it reaches lies 0 to 0.01 past the target,
// at most 202 passes; a pass that misses corrects the factor, also after the last one.
template <class Pass, class Correct>
float CalibrateFactor(float target, Pass pass, Correct correct)
{
    float c = 1.0f;
    for (int n = 0;; ++n)
    {
        const float x = pass(c);
        if (x - target >= 0.0f && x - target <= 0.01f)
            break;
        c = correct(c, x);
        if (n >= 201)
            break;
    }
    return c;
}

// The profile's distance at t ms (from the run start, plus the start offset), extrapolated from
// its entries e - 2 and e - 1, one period p apart.
float DistanceAtEnd(const std::vector<float>& w, uint32_t e, int64_t t, uint32_t p)
{
    // Entry e - 2 belongs to the time p * (e - 2). With values 58 and 59, a period of 10, e = 102
    // and t = 1025, the result is 58 + 1 * 25 / 10 = 60.5.
    return (w[e - 1] - w[e - 2]) * static_cast<float>(t - int64_t(p) * (int64_t(e) - 2)) / static_cast<float>(p) +
           w[e - 2];
}
} // namespace

// Finds the factor on the speeds that makes the profile reach distanceFt at timeMs after the start
// offset. It rewrites only the entries from start to e, building on work[start - 1], so the
// stretches must be calibrated in order of distance. `end` tells the caller where the next one
// begins.
float CPLMRun::CalibrateStretch(int32_t distanceFt, int32_t timeMs, float divisor, bool predict, uint32_t p,
                                const float* v, uint32_t start, uint32_t count, uint32_t& end)
{
    std::vector<float>& work = profiles_[1];
    const uint32_t n = static_cast<uint32_t>(work.size());
    // The stretch stays inside the profile, and needs two entries to extrapolate from.
    start = std::max<uint32_t>(start, 1);
    const uint32_t e = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(start) + count, n));
    end = e;
    if (e < start + 1 || e < 2)
        return 1.0f;
    const float d = static_cast<float>(distanceFt);
    const int64_t l = static_cast<int32_t>(SheetU32(kTimeStartOffset));
    float top = v[start];
    if (predict)
        PutSheet(kEtFlag, 0);
    auto pass = [&](float c) {
        for (uint32_t j = start; j < e; ++j)
        {
            // One sample's distance in feet from a speed in mph: 60 mph over 10 ms adds 60 *
            // 1.466667 * 10 / 1000 = 0.88 with a factor of 1.
            work[j] = c * v[j - 1] * kFeetPerSecondPerMph * static_cast<float>(p) / 1000.0f + work[j - 1];
            if (predict)
                top = std::max(top, v[j]);
        }
        return DistanceAtEnd(work, e, int64_t(timeMs) + l, p);
    };
    // Aims at the middle of the accepted 0 to 0.01 band. For a target of 60, a divisor of 600 and
    // a first pass reaching 66, the factor drops from 1 to about 0.99. A larger divisor corrects
    // in smaller steps.
    const float c = CalibrateFactor(d, pass, [&](float c, float x) { return c - (x - (d + 0.005f)) / divisor; });
    if (predict)
    {
        PutSheetFloat(kTopSpeed, top);
        // t starts at 0 because PredictEt leaves it untouched without a table. The prediction
        // covers only the later part of the run, so the sheet's time of an earlier mark is added:
        // 1100 plus 5790 gives 6890, which sets the flag against a sheet time of 6950.
        int32_t t = 0;
        std::vector<float>& predicted = profiles_[2];
        etp_.PredictEt({work.data(), v, e, distanceFt, static_cast<int32_t>(p), &predicted}, t);
        const uint32_t base = distanceFt == 1320 ? SheetU32(kT660) : SheetU32(kT60);
        const uint32_t et = base + static_cast<uint32_t>(t);
        PutSheet(kEt, et);
        if (et < static_cast<uint32_t>(timeMs))
            PutSheet(kEtFlag, 1);
    }
    return c;
}

float CPLMRun::CalibrateStretchUserUnits(uint32_t p, const float* v, float distance, float startDistance, uint32_t tEnd,
                                         uint32_t tStart, uint32_t& end)
{
    std::vector<float>& work = profiles_[1];
    std::vector<float>& profile = profiles_[0];
    const uint32_t n = static_cast<uint32_t>(std::min(work.size(), profile.size()));
    if (p == 0)
        return end = 0, 1.0f;
    // The times come from the run sheet: the stretch is kept inside the profile.
    const uint32_t start = std::max<uint32_t>(tStart / p, 1);
    const uint32_t e = std::min(tEnd / p, n);
    end = e;
    if (!v || e < 2 || e <= start)
        return 1.0f;
    // From metres (feet with mph) per second to the user's speed unit; km/h without a manager.
    IUserUnitOfMeasureManager* units = file_->Sensori() ? file_->Sensori()->GetUnits() : nullptr;
    const float* smallToLarge = units ? units->GetSpeedSmallToLargePtr() : nullptr;
    const float u = smallToLarge && *smallToLarge > 0.0f ? *smallToLarge : 3.6f;
    // Converts a speed sample to the distance covered in one period. With the fallback of 3.6, a
    // speed of 36 over 10 ms gives 36 * 10 / 3600 = 0.1.
    const float r = static_cast<float>(p) / (u * 1000.0f);
    const int64_t l = static_cast<int32_t>(SheetU32(kTimeStartOffset));
    const float span = (distance - startDistance) * 10.0f;
    auto pass = [&](float c) {
        for (uint32_t j = start; j < e; ++j)
        {
            work[j] = r * v[j - 1] + work[j - 1];
            profile[j] = c * v[j - 1] * r + work[j - 1];
        }
        return DistanceAtEnd(profile, e, int64_t(tEnd) + l, p);
    };
    // A stretch of no length cannot correct its factor: it keeps the first pass.
    return CalibrateFactor(distance, pass,
                           [&](float c, float x) { return span != 0.0f ? c - (x - distance) / span : c; });
}

// Rebuilds the distance profile from the reference speed row, one timed stretch after another, and
// then derives the sheet's readings from it. Modes outside 0 to 4 are treated as 0. Without a
// usable speed row it returns early and the earlier profiles stay.
void CPLMRun::RecomputeTiming()
{
    const int mode = mode_ >= 0 && mode_ <= 4 ? mode_ : 0;
    const int speed = file_->ReferenceRow();
    const SPlmChannelHeader* header = file_->ChannelHeader(speed);
    const float* speedRow = file_->RowFloats(speed);
    if (speed < 0 || speed >= file_->RowCount() || !header || !speedRow || header->periodMs <= 0)
        return;
    const uint32_t p = static_cast<uint32_t>(header->periodMs);
    const uint64_t e0 = windowStart_ / p;
    const uint64_t n = (uint64_t(windowStart_) + windowLength_) / p - e0;
    if (!AllocProfiles(static_cast<int64_t>(n), static_cast<float>(p)))
        return;
    profiles_[2].assign(file_->RowSampleCount(speed), 0.0f);
    // The speed samples indexed like the work profile, held at the row's last sample.
    const uint32_t rowCount = file_->RowSampleCount(speed);
    std::vector<float> v(n);
    for (uint64_t i = 0; i < n; ++i)
        v[i] = rowCount ? speedRow[std::min<uint64_t>(e0 + i, rowCount - 1)] : 0.0f;
    const uint16_t runId = static_cast<uint16_t>(SheetU32(plm::run::kNumber) & 0xFFFF);
    int f = -1;
    uint64_t total = 0;
    for (int i = 0; i < file_->LapCount() && file_->LapRecord(i); ++i)
        if (plm::Get<uint16_t>(file_->LapRecord(i), plm::lap::kRun) == runId)
        {
            total += plm::Get<uint32_t>(file_->LapRecord(i), plm::lap::kTime);
            if (f < 0)
                f = i;
        }
    const uint64_t end = std::min<uint64_t>(total / p, n);
    const uint32_t l = SheetU32(kTimeStartOffset);
    // Integration starts one entry after the start offset. Everything before stays at the 0 set by
    // AllocProfiles, so the distance counts from the start and not from the beginning of the
    // recording.
    uint32_t h = l / p;
    if (h < end)
        ++h;
    // The launch readings cover the time from 1000 to 300 ms before the start: 500 to 1200 for an
    // offset of 1500. An offset of 300 or less gives an empty span, which Window rejects.
    if (f >= 0)
        ComputeLaunchReadings(l > 1000 ? l - 1000 : 0, l > 300 ? l - 300 : 0, f);
    const uint32_t t60 = SheetU32(kT60), t330 = SheetU32(kT330), t660 = SheetU32(kT660);
    const uint32_t t1000 = SheetU32(kT1000), t1320 = SheetU32(kT1320);
    float c = 1.0f;
    uint32_t at = h;
    // `at` is passed by value as the start and by reference as the end, so each stretch continues
    // where the previous one stopped. `c` keeps the last factor for the remainder of the run.
    auto stretch = [&](int32_t d, uint32_t t, float k, bool predict, uint32_t count) {
        c = CalibrateStretch(d, static_cast<int32_t>(t), k, predict, p, v.data(), at, count, at);
    };
    if (mode == 4)
    {
        if (t660 != 0)
            stretch(150, t660, 4400, false, t660 / p);
    }
    else
    {
        // The extra entry lines the extrapolation up with the time. With an offset of 1200, a time
        // of 1100 and a period of 10, the stretch runs from 121 to 232, and entry e - 2 = 230 lies
        // exactly at 2300 ms. The 600 is ten times the length of 60; the stretches below follow
        // the same rule, such as 2700 for 60 to 330.
        if (t60 != 0)
            stretch(60, t60, 600, false, t60 / p + 1);
        if (mode == 3)
        {
            if (t660 != 0 && t60 != 0 && t660 != t60)
                stretch(500, t660, 4400, true, t660 / p - t60 / p);
        }
        else
        {
            // A stretch needs both of its times, set and different; otherwise it is skipped and
            // `at` does not move. The mode selects the stretch that also runs the prediction: 660
            // in mode 0, 1320 in mode 1, 330 in mode 2.
            if (t330 != 0 && t60 != 0 && t330 != t60)
                stretch(330, t330, 2700, mode == 2, t330 / p - t60 / p);
            if (t660 != 0 && t330 != 0 && t660 != t330)
                stretch(660, t660, 3300, mode == 0, t660 / p - t330 / p);
            if (t1000 != 0 && t660 != 0 && t1000 != t660)
                stretch(1000, t1000, 3400, false, t1000 / p - t660 / p);
            if (t1320 != 0 && t1000 != 0 && t1320 != t1000)
                stretch(1320, t1320, 3200, mode == 1, t1320 / p - t1000 / p);
        }
    }
    std::vector<float>& work = profiles_[1];
    const float k = mode == 4 ? kMetresPerSecondPerKmh : kFeetPerSecondPerMph;
    // After the last timed mark there is nothing to calibrate against, so the last factor is
    // carried on to the end of the run. When no stretch was calibrated, it is 1 and the speeds are
    // integrated as recorded.
    for (uint64_t i = std::max<uint32_t>(at, 1); i < end; ++i)
        work[i] = c * v[i - 1] * k * static_cast<float>(p) / 1000.0f + work[i - 1];
    // The profile has to be published before the readings, because ComputeShiftPoint and
    // ComputeShaftLockup look up their distances in profiles_[0].
    profiles_[0] = work;
    if (f >= 0)
    {
        const uint32_t span = mode == 2 ? t330 : mode == 1 ? t1320 : t660;
        ComputeRunMaxima(l, l + span, f);
        if (mode == 0 || mode == 2)
        {
            ComputeShiftPoint(l, l + span, f, true);
            ComputeShaftLockup(l, l + span, f, true);
        }
        ComputeCarReaction(l, f);
    }
    const uint32_t model = plm::Get<uint32_t>(file_->SessionBlock(), plm::ses::kLoggerModel);
    if (model == 48 || model == 56)
        FindStartOffset(2, 4000.0f);
    else if (model == 18 || model == 59 || model == 60 || model == 70 || model == 317 || model == 318)
        FindStartOffset(speed, 40.0f);
    DetectStartOffset();
}

bool CPLMRun::WriteEtpFile(int32_t drag)
{
    const int row = file_->ReferenceRow();
    const SPlmChannelHeader* header = file_->ChannelHeader(row);
    const float* v = file_->RowFloats(row);
    const uint8_t* sheet = file_->RunSheet(sheet_);
    if (!header || !v || !sheet || header->periodMs <= 0)
        return false;
    uint64_t total = 0;
    for (int lap = firstLap_; lap < lastLap_ && file_->LapRecord(lap); ++lap)
        total += plm::Get<uint32_t>(file_->LapRecord(lap), plm::lap::kTime);
    // The shortest of the three counts limits both copies, so neither the profile nor the speed
    // row is read past its end. With 0 entries BuildEtpProfile returns false.
    const uint64_t n = std::min<uint64_t>(
        {total / static_cast<uint64_t>(header->periodMs), profiles_[0].size(), file_->RowSampleCount(row)});
    std::vector<float> distances(profiles_[0].begin(), profiles_[0].begin() + n), values(v, v + n);
    return BuildEtpProfile(etp_, std::move(distances), std::move(values), drag, file_->NoteText(),
                           plm::FieldText(sheet, 64, 32));
}
