#pragma once
// The reader's session formats, assembled here, after every format's target: the reader itself
// links no format and only looks paths up in the table this fills.

// Registers every session format the reader opens in the process-wide session-format table and
// installs the reader of sibling sessions. Done once; later calls do nothing.
void AssembleReaderSessionFormats();
