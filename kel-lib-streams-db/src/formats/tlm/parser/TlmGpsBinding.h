#pragma once
// The few operations of the GPS traces that the channel converters and the parse loop use, on a
// trace that may be null.
#include <cstdint>

class ILmGpsTrace;

// Offers one 56-byte raw navigation sample, in place, to a trace at the master clock `time` (us);
// true when the trace took it. Traces of another kind take nothing.
bool TlmAddRawGpsSample(ILmGpsTrace* trace, uint64_t time, const uint8_t* sample);
// True when the trace holds raw samples or synchronisation records.
bool TlmGpsTraceHasSamples(ILmGpsTrace* trace);
// The trace's sampling frequency (Hz).
void TlmSetGpsTraceRate(ILmGpsTrace* trace, float hz);
