/*
 * Answers sensor and unit lookups by binary search over tables of rows sorted by key. Setup
 * allocates five tables and fills them: four only point at the program's constant rows, while the
 * sensor definitions are copied so that callers can change them. The database keeps either all
 * five tables or none, so the lookup methods check their table for null before delegating to it.
 * The two free functions at the end take a table pointer directly and also accept null.
 */
#include "kel-lib-streams-db/src/formats/plm/sensors/DBSensori.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
template <class Row, class Key, class KeyOf>
const Row* FindSorted(std::span<const Row> rows, Key key, KeyOf keyOf)
{
    // Needs rows in ascending key order. lower_bound gives the first row whose key is not less
    // than the wanted one, so the end and equality checks are what tell a hit from a gap.
    auto it = std::lower_bound(rows.begin(), rows.end(), key,
                               [&](const Row& row, Key wanted) { return keyOf(row) < wanted; });
    return it != rows.end() && keyOf(*it) == key ? &*it : nullptr;
}

// Allocates the table empty and fills it; an allocation failure leaves it absent.
template <class Table>
void Build(std::unique_ptr<Table>& table, bool (*fill)(Table&))
{
    table.reset(new (std::nothrow) Table);
    if (table)
    {
        fill(*table);
    }
}
} // namespace

const char* CUnitSymbolTable::Find(uint32_t code) const
{
    // Must come before the narrowing cast: 0x141 would otherwise become 0x41 and return the symbol
    // of another code.
    if (code > 0xFFu)
    {
        return nullptr;
    }
    const auto* row = FindSorted(rows, static_cast<uint8_t>(code), [](const SUnitSymbolRow& r) { return r.code; });
    return row ? row->text : nullptr;
}

const SUnitChoiceRow* CUnitChoiceTable::Find(int32_t code) const
{
    return FindSorted(rows, code, [](const SUnitChoiceRow& r) { return r.code; });
}

const SUnitConversion* CUnitConversionTable::Find(uint32_t target, uint32_t source) const
{
    // Target 127 with source 2 is searched as 0x7F0002; swapping the two units gives a different
    // key.
    const auto* row =
        FindSorted(rows, UnitConversionKey(target, source), [](const SUnitConversionRow& r) { return r.key; });
    return row ? &row->conversion : nullptr;
}

CSensorDefinitionTable::CSensorDefinitionTable() : rows{} {}

SSensorDefinition* CSensorDefinitionTable::FindRow(int32_t id)
{
    auto it = std::lower_bound(rows.begin(), rows.end(), id,
                               [](const SSensorDefinition& row, int32_t wanted) { return row.id < wanted; });
    return it != rows.end() && it->id == id ? &*it : nullptr;
}

// Every id without a row shares one default object, so a change made through the returned
// reference shows for all of them until the tables are rebuilt.
SSensorDefinition& CSensorDefinitionTable::Find(int32_t id)
{
    SSensorDefinition* row = FindRow(id);
    return row ? *row : defaultDefinition;
}

bool CDBSensori::FillUnitSymbols(CUnitSymbolTable& table)
{
    table.rows = kUnitSymbolRows;
    return true;
}

bool CDBSensori::FillUnitChoices(CUnitChoiceTable& table)
{
    table.rows = kUnitChoiceRows;
    return true;
}

bool CDBSensori::FillUnitConversions(CUnitConversionTable& table)
{
    table.rows = kUnitConversionRows;
    return true;
}

bool CDBSensori::FillSensorDefinitions(CSensorDefinitionTable& table)
{
    // The array has room for exactly kSensorDefinitionCount rows and std::copy does not check it,
    // so the constant rows must not outnumber it.
    std::copy(kSensorDefinitionRows.begin(), kSensorDefinitionRows.end(), table.rows.begin());
    table.defaultDefinition = SSensorDefinition{};
    return true;
}

bool CDBSensori::FillLinearisationTables(CLinearisationTables& table)
{
    table.rows = kLinearisationRows;
    return true;
}

CDBSensori::CDBSensori() { Setup(); }

CDBSensori::~CDBSensori() { FreeTables(); }

void CDBSensori::FreeTables()
{
    unitSymbols.reset();
    unitChoices.reset();
    unitConversions.reset();
    sensorDefinitions.reset();
    linearisationTables.reset();
}

bool CDBSensori::Setup()
{
    // Rebuilding discards changes made to definitions and invalidates references and pointers into
    // the old tables.
    FreeTables();
    Build(unitSymbols, FillUnitSymbols);
    Build(unitChoices, FillUnitChoices);
    Build(unitConversions, FillUnitConversions);
    Build(sensorDefinitions, FillSensorDefinitions);
    Build(linearisationTables, FillLinearisationTables);
    if (!IsReady())
    {
        FreeTables();
        return false;
    }
    return true;
}

bool CDBSensori::IsReady() const
{
    return unitSymbols && unitChoices && unitConversions && sensorDefinitions && linearisationTables;
}

SSensorDefinition& CDBSensori::GetDefinition(int32_t sensorId)
{
    if (!sensorDefinitions)
    {
        // Cleared on each call, so edits made through an earlier reference do not carry over.
        absentDefinition = SSensorDefinition{};
        return absentDefinition;
    }
    return sensorDefinitions->Find(sensorId);
}

const SSensorDefinition* CDBSensori::FindDefinitionRow(int32_t sensorId)
{
    return sensorDefinitions ? sensorDefinitions->FindRow(sensorId) : nullptr;
}

bool CDBSensori::FindUnitForChoice(int32_t choiceCode, uint8_t& unit) const
{
    const SUnitChoiceRow* row = unitChoices ? unitChoices->Find(choiceCode) : nullptr;
    if (!row)
    {
        return false;
    }
    unit = row->unit;
    return true;
}

const SUnitConversion* CDBSensori::FindConversion(uint32_t targetUnit, uint32_t sourceUnit) const
{
    return unitConversions ? unitConversions->Find(targetUnit, sourceUnit) : nullptr;
}

const char* CDBSensori::FindUnitSymbol(uint32_t unitCode) const
{
    return unitSymbols ? unitSymbols->Find(unitCode) : nullptr;
}

void GetUnitSymbol(const CUnitSymbolTable* table, std::string& out, uint32_t unitCode)
{
    const char* text = table ? table->Find(unitCode) : nullptr;
    // Assigning a null char pointer to a std::string is undefined, hence the substitute.
    out = text ? text : "";
}

int GetLinearisationTable(const CLinearisationTables* tables, uint32_t key, SLinearisationTable& out)
{
    if (tables)
    {
        // The row key is widened rather than the argument narrowed, so key 256 finds nothing
        // instead of matching row key 0.
        const auto* row = FindSorted(tables->rows, key, [](const SLinearisationRow& r) { return uint32_t{r.key}; });
        if (row)
        {
            out = row->table;
            return 1;
        }
    }
    std::memset(&out, 0, sizeof out);
    return 0;
}
