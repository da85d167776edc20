#pragma once
// The TLM reader's rows of the session-format table: ".tlm" and ".hlm" plain, ".tlz" and ".hlz"
// compressed, expanded into ".tlm". The reader calls this once before it looks up a path.
class CSessionFormats;

void RegisterTlmSessionFormats(CSessionFormats& formats);
