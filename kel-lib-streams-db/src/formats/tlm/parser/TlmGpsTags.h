#pragma once
// GPS tags of a TLM session: one trace per tag name ("GPS", "GPS1" to "GPS8", "BPS", "BPS1"),
// each tag payload one 56-byte raw navigation sample ("BPS" ones with every byte inverted).
#include <cstdint>
#include <string>

#include "kel-lib-atom-tag/src/iAtomTagEnc.h"
#include "kel-lib-streams-db/src/formats/ILmParser.h"

// Offers the sample of one GPS tag to its trace and raises the master clock (us) to the sample's
// time when the trace took it. True when the tag held a sample (version 1, 56 bytes): the
// timeline then gets a line with `sampleTimeMs`.
bool ApplyGpsTag(LmGpsTraceMap& traces, const SAtomTagInfo& tag, const uint8_t* fileStart, uint64_t& masterClock,
                 uint32_t& sampleTimeMs);
