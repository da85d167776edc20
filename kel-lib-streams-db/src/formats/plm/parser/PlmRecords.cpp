#include "kel-lib-streams-db/src/formats/plm/parser/PlmRecords.h"

const SMathOperatorEntry& CPLMTokenizerOperators::GetOperatorEntry(uint16_t position)
{
    return kMathOperatorTable[position < 6 ? position : 5];
}

int32_t CPLMTokenizerOperators::FindOperatorCode(char16_t c)
{
    // The closing entry ends the search before its blank is compared.
    for (const SMathOperatorEntry& e : kMathOperatorTable)
    {
        if (e.code == kNoMathOperator)
            return kNoMathOperator;
        if (e.character == c)
            return e.code;
    }
    return kNoMathOperator;
}
