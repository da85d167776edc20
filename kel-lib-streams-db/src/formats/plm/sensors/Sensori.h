#pragma once
// The sensor converter of a PLM session: raw 16-bit samples to float32 physical values in the
// user's units (by sensor id, sensor field and calibration block), the way back to raw samples,
// and the unit text, value format and decimals of a sensor. Each block decides its formula,
// factor and offset once; the per-sample loops allocate nothing.
#include "kel-lib-streams-db/src/formats/plm/sensors/DBSensori.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <span>
#include <string>
#include <vector>

class IUserUnitOfMeasureManager;

inline constexpr size_t kSensorFieldSize = 10;
// A calibration parameter that holds this value is not set.
inline constexpr float kPlmParameterUnset = -666.0f;

// Reads the 10-byte sensor field. Outputs are preset to -1, 1, -1. The text form (first byte 9)
// reads the code (bytes 1-4), the decimals (byte 5) and the unit (bytes 6-8, when byte 6 is not 0)
// each on its own; the binary form (first byte 11) takes bits 0-11 and 12-15 of bytes 1-2 and
// the unit from byte 9. False for any other first byte, or when the code or decimals do not read.
bool DecodeSensorField(const uint8_t* field, int32_t& choiceCode, int32_t& decimals, int32_t& unitCode);

// A sensor field decoded once.
struct SDecodedSensorField
{
    explicit SDecodedSensorField(const uint8_t* field)
        : decoded(DecodeSensorField(field, choiceCode, decimals, unitCode))
    {
    }
    int32_t choiceCode = -1;
    int32_t decimals = 1;
    int32_t unitCode = -1;
    bool decoded;
};

class CSensori
{
public:
    // Neither is owned; both must outlive the converter.
    CSensori(IUserUnitOfMeasureManager* units, CDBSensori* database);
    virtual ~CSensori() = default;
    CSensori(const CSensori&) = delete;
    CSensori& operator=(const CSensori&) = delete;

    // Converts count raw samples into values. False, with every value 0, over a database whose
    // set-up failed; true otherwise.
    bool ConvertChannel(int32_t sensorId, const float* calibration, const uint8_t* sensorField, const int16_t* raw,
                        uint32_t count, float* values);
    // Whether ConvertChannel gives each value from its own raw sample alone, so that a row may be
    // converted a piece at a time (a gear position with hysteresis follows the sample before).
    bool ConvertsSamplesApart(int32_t sensorId);

    // Physical values back to raw samples by the channel's sensor id; rewrites the channel's id,
    // kind and parameters in place (also for a count of 0, and for null samples, which convert
    // none).
    void PhysicalToRaw(int16_t& sensorId, int16_t& channelKind, const float* values, int16_t* raw, float* params,
                       uint32_t count) const;
    // Block operations of the reverse conversion: float32, truncated toward zero, low 16 bits;
    // a result that is not finite or lies outside int32 stores 0.
    static void PhysicalToRaw0(const float* values, int16_t* raw, uint32_t count);
    static void PhysicalToRaw10(const float* values, int16_t* raw, const float* calibration, uint32_t count);
    static void PhysicalToRaw11(const float* values, int16_t* raw, const float* calibration, uint32_t count);
    static void PhysicalToRaw17(const float* values, int16_t* raw, uint32_t count);
    static void PhysicalToRaw18(const float* values, int16_t* raw, uint32_t count);
    static void PhysicalToRaw42(const float* values, int16_t* raw, const float* calibration, uint32_t count);
    void PhysicalToRaw45(const float* values, int16_t* raw, uint32_t count) const;
    static void PhysicalToRaw46(const float* values, int16_t* raw, uint32_t count);
    static void PhysicalToRaw68(const float* values, int16_t* raw, uint32_t count);
    static void PhysicalToRaw999(const float* values, int16_t* raw, const float* calibration, uint32_t count);

    // The unit text, value format ("%.<n>f") and decimals of a sensor. The name is not used.
    std::wstring& GetUnitText(std::wstring& out, const std::wstring& name, const uint8_t* sensorField,
                              int32_t sensorId) const;
    std::wstring& FormatForSensor(std::wstring& out, const std::wstring& name, const uint8_t* sensorField,
                                  int32_t sensorId) const;
    int32_t GetDecimalsForSensor(const uint8_t* sensorField, int32_t sensorId) const;
    // The symbol of the unit that the choice code selects, widened; empty when it has none.
    std::wstring& GetUnitTextForChoice(std::wstring& out, int32_t choiceCode) const;

    CDBSensori* GetDatabase() const { return database; }
    IUserUnitOfMeasureManager* GetUnits() const { return units; }

private:
    CDBSensori* database;
    IUserUnitOfMeasureManager* units;
};

// Converts count samples by the built-in formula. Sets `unknown` when the formula is not one of
// them (the block is then converted as formula -1).
void ConvertRawSamples(int32_t formula, const int16_t* raw, float* values, const float* calibration, uint32_t count,
                       int32_t& unknown, float factor, float offset);

enum class EPolynomialThreshold
{
    None,
    Below, // keeps y < threshold
    Above, // keeps y > threshold
};

// y = c0 + c1 x + c2 x^2 + c3 x^3 + c4 x^4 over the signed raw sample, then y * F + O, or with
// the reciprocal flag 1 / (y * F + O), or 0 where that reciprocal is not finite.
void ConvertPolynomialSamples(const int16_t* raw, float* values, uint32_t count, float c0, float c1, float c2, float c3,
                              float c4, float factor, float offset, int32_t reciprocal, EPolynomialThreshold mode,
                              float threshold);

// True when the formula id is one of the built-in formulas.
bool IsKnownFormula(int32_t formula);
// The number of built-in formula ids.
size_t KnownFormulaCount();

// One constant point table of the fixed-table formulas.
struct SFixedPointTable
{
    int32_t formula;
    float scale;
    bool rising;
    std::span<const SLinearisationPoint> points;
};
extern const std::span<const SFixedPointTable> kFixedPointTables;

// Piecewise linear through last + 1 points (at most 32), continued beyond both ends, plus 0.049.
float InterpolateRisingTable(int32_t raw, const SLinearisationPoint* points, uint32_t last);
float InterpolateFallingTable(int32_t raw, const SLinearisationPoint* points, uint32_t last);
// A table of up to 16 points closed by a point of raw 0xFFFF: 0 and the value, 501 without a
// segment, 502 for a raw value above 4096.
int32_t InterpolateTable16(int32_t raw, const SLinearisationPoint* points, float& value);
void ConvertTable16Block(const int16_t* raw, float* values, uint32_t count, const SLinearisationPoint* points,
                         float factor, float offset);

void FilterFirFloat(const float* in, size_t n, std::vector<float>& out, const float* taps, size_t tapCount);
void FilterFirDouble(const double* in, size_t n, std::vector<double>& out, const double* taps, size_t tapCount);
void SmoothExponential(const std::vector<float>& in, std::vector<float>& out, float a);

// The fields of one PLM row that the thermocouple correction reads.
struct SPlmRowSamples
{
    int16_t sensorId = 0;
    const int16_t* raw = nullptr;
    const float* calibration = nullptr;
    float* values = nullptr;
    uint32_t count = 0;
    int32_t periodMs = 0;
    float scale = 1.0f;
    float offset = 0.0f;
};

// Adds the reference-junction temperature (the first row of sensor 45 or 75, converted into its
// own values) to a thermocouple row (sensor 3 to 6). A time past the reference row's last sample
// holds that sample.
void ReferenceJunctionCorrection(std::span<SPlmRowSamples> rows, size_t row, int32_t recordingLengthMs);

// The units a custom sensor's (id 999, not the text form) unit text can be switched to.
bool GetCustomSensorUnitAlternatives(int32_t sensorId, const uint8_t* sensorField, const std::wstring& unitText,
                                     std::list<std::wstring>& out);
// 0..3 for a channel that takes custom choices: not raw input (nor the flag after it); a math
// channel unless named "RPM"; else sensor 999, 3001 or 3003 to 3007.
bool GetCustomSensorChoices(bool rawInput, bool flagAfterRawInput, bool mathChannel, const std::string& name,
                            int32_t sensorId, std::list<int32_t>& out);
// At least two rows of sensor 10, 78 or 79.
bool HasAccelerometerPair(std::span<const int16_t> sensorIds);
bool HasChannels(size_t channelCount);

// The physical-to-raw table: {sensor class, sensor id, channel kind}, in stored order.
struct SPhysToRawRow
{
    int16_t sensorClass;
    int16_t sensorId;
    int16_t channelKind;
};
extern const std::span<const SPhysToRawRow> SensorClassTable;
