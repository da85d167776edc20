#pragma once
// The GPS traces of a parsed file, made by the sample version of the records that fill them.
#include <cstdint>
#include <string>

#include "kel-lib-streams-db/src/formats/ILmParser.h"

class ILmGpsTrace;

// The trace of that name, made on first use: version 1 a trace of float samples, 100 one of
// double samples; null for any other version.
ILmGpsTrace* FindOrMakeGpsTrace(LmGpsTraceMap& traces, const std::string& name, uint8_t version,
                                const uint8_t* fileStart);
