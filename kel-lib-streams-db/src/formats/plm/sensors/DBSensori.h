#pragma once
// The sensor database of one PLM session: unit symbols, unit choices, conversions between units,
// the definition of every known sensor id and the linearisation tables. The rows are constants of
// the program (SensorTables.cpp, sorted by key); only the sensor definitions are copied per
// database, because a channel's sensor field may rewrite a definition's native unit for the rest
// of the session.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

// The definition of one sensor id: formula id (low 16 bits of `id`), native unit, conversion kind
// (1 = the fourth-degree polynomial of `params`, highest power first) and five parameters.
struct SSensorDefinition
{
    int32_t id;
    uint8_t unit;
    uint8_t conversionKind;
    uint8_t reserved[2];
    float params[5];
};
static_assert(sizeof(SSensorDefinition) == 28);

// A value v in the source unit becomes v * factor + offset in the target unit.
struct SUnitConversion
{
    float factor;
    float offset;
    int32_t reciprocal;
};

struct SLinearisationPoint
{
    int32_t x;
    int32_t y;
};

// One 128-byte linearisation record: 32 int32 words, seen either as 16 {x, y} points or as three
// parameters, fourteen {raw, value} pairs and one closing value.
struct SLinearisationTable
{
    int32_t words[32];

    SLinearisationPoint Point(size_t i) const { return {words[2 * i], words[2 * i + 1]}; }
    int32_t Parameter(size_t i) const { return words[i]; }
    SLinearisationPoint Pair(size_t i) const { return {words[3 + 2 * i], words[4 + 2 * i]}; }
    int32_t Closing() const { return words[31]; }
};
static_assert(sizeof(SLinearisationTable) == 128);
// The name the PLM code gives the record: one type for both.
using SPLMLinearisationTable = SLinearisationTable;

// Constant rows (SensorTables.cpp), each sorted by its key.
struct SUnitSymbolRow
{
    uint8_t code;
    const char* text;
};
struct SUnitChoiceRow
{
    int32_t code;
    uint8_t unit;
};
struct SUnitConversionRow
{
    uint32_t key; // target unit << 16 | source unit
    SUnitConversion conversion;
};
struct SLinearisationRow
{
    uint8_t key;
    SLinearisationTable table;
};

extern const std::span<const SUnitSymbolRow> kUnitSymbolRows;
extern const std::span<const SUnitChoiceRow> kUnitChoiceRows;
extern const std::span<const SUnitConversionRow> kUnitConversionRows;
extern const std::span<const SSensorDefinition> kSensorDefinitionRows;
extern const std::span<const SLinearisationRow> kLinearisationRows;

constexpr uint32_t UnitConversionKey(uint32_t target, uint32_t source) { return target << 16 | (source & 0xFFFFu); }

inline constexpr size_t kSensorDefinitionCount = 277;

// The unit code of pace (min/km): the one target whose conversions are applied as reciprocals.
inline constexpr uint8_t kUnitMinPerKm = 127;

class CUnitSymbolTable
{
public:
    std::span<const SUnitSymbolRow> rows;
    // Null when the code has no row.
    const char* Find(uint32_t code) const;
};

class CUnitChoiceTable
{
public:
    std::span<const SUnitChoiceRow> rows;
    const SUnitChoiceRow* Find(int32_t code) const;
};

class CUnitConversionTable
{
public:
    std::span<const SUnitConversionRow> rows;
    const SUnitConversion* Find(uint32_t target, uint32_t source) const;
};

// The sensor definitions of one database and the all-zero default definition that answers for
// any id without a row.
class CSensorDefinitionTable
{
public:
    CSensorDefinitionTable();
    SSensorDefinition& Find(int32_t id);
    // Null when the id has no row.
    SSensorDefinition* FindRow(int32_t id);
    size_t Size() const { return rows.size(); }
    SSensorDefinition& DefaultDefinition() { return defaultDefinition; }

private:
    friend class CDBSensori;
    std::array<SSensorDefinition, kSensorDefinitionCount> rows;
    SSensorDefinition defaultDefinition{};
};

class CLinearisationTables
{
public:
    std::span<const SLinearisationRow> rows;
};

class CDBSensori
{
public:
    // Runs the set-up; the object exists whether or not it succeeded.
    CDBSensori();
    virtual ~CDBSensori();
    CDBSensori(const CDBSensori&) = delete;
    CDBSensori& operator=(const CDBSensori&) = delete;

    // Frees any tables, then builds the five; true only when all five exist, else none is kept.
    bool Setup();
    // Frees every table; nothing when none is held.
    void FreeTables();
    // True when all five tables exist.
    bool IsReady() const;

    static bool FillUnitSymbols(CUnitSymbolTable& table);
    static bool FillUnitChoices(CUnitChoiceTable& table);
    static bool FillUnitConversions(CUnitConversionTable& table);
    static bool FillSensorDefinitions(CSensorDefinitionTable& table);
    static bool FillLinearisationTables(CLinearisationTables& table);

    // The stored definition, else the default one; both may be changed by the caller. Without a
    // built database, an all-zero definition that no lookup keeps.
    SSensorDefinition& GetDefinition(int32_t sensorId);
    // Null when the id has no row (or the database is not built).
    const SSensorDefinition* FindDefinitionRow(int32_t sensorId);
    // False when the code has no row (or the database is not built).
    bool FindUnitForChoice(int32_t choiceCode, uint8_t& unit) const;
    const SUnitConversion* FindConversion(uint32_t targetUnit, uint32_t sourceUnit) const;
    // Null when the code has no row (or the database is not built).
    const char* FindUnitSymbol(uint32_t unitCode) const;

    const CUnitSymbolTable* UnitSymbols() const { return unitSymbols.get(); }
    const CUnitChoiceTable* UnitChoices() const { return unitChoices.get(); }
    const CUnitConversionTable* UnitConversions() const { return unitConversions.get(); }
    const CSensorDefinitionTable* SensorDefinitions() const { return sensorDefinitions.get(); }
    const CLinearisationTables* LinearisationTables() const { return linearisationTables.get(); }

private:
    std::unique_ptr<CUnitSymbolTable> unitSymbols;
    std::unique_ptr<CUnitChoiceTable> unitChoices;
    std::unique_ptr<CUnitConversionTable> unitConversions;
    std::unique_ptr<CSensorDefinitionTable> sensorDefinitions;
    std::unique_ptr<CLinearisationTables> linearisationTables;
    SSensorDefinition absentDefinition{};
};

// The symbol of the code, or the empty text (also without a table).
void GetUnitSymbol(const CUnitSymbolTable* table, std::string& out, uint32_t unitCode);
// 1 and a copy of the table when the key exists; 0 and 128 zero bytes otherwise.
int GetLinearisationTable(const CLinearisationTables* tables, uint32_t key, SLinearisationTable& out);
