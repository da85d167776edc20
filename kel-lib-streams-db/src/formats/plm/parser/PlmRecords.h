#pragma once
// Small records of the PLM sensor and math-channel code: the linearisation record of the sensor
// database, and the operator table of the math-channel expression language with its two lookups
// (constant data for the tokenizer; they read nothing of a tokenizer object).
#include <cstdint>

#include "kel-lib-streams-db/src/formats/plm/sensors/DBSensori.h"

// The sensor database's own record: one type for both.
using SPLMLinearisationTable = SLinearisationTable;

struct SMathOperatorEntry
{
    int32_t code;
    char16_t character;
};

// The five operators and the closing entry {37, blank}: code 37 means no operator.
inline constexpr SMathOperatorEntry kMathOperatorTable[6] = {{32, u'+'}, {33, u'-'}, {34, u'*'},
                                                             {35, u'/'}, {36, u'^'}, {37, u' '}};
inline constexpr int32_t kNoMathOperator = 37;

// The lookups the tokenizer uses when it classifies a character.
struct CPLMTokenizerOperators
{
    // The entry at the position; any position of 6 or more gives the closing entry.
    static const SMathOperatorEntry& GetOperatorEntry(uint16_t position);
    // The code of an operator character; 37 for every other character, the blank included.
    static int32_t FindOperatorCode(char16_t c);
};
