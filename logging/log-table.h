#pragma once
// The process-wide switch table of the log entry point: one on/off switch per module and level,
// and the module names that head the sections of "log-options.txt".
#include <atomic>
#include <cstdint>

struct SLogLoggers; // the set-up's logger handles (opaque outside the logging component)

struct SLogTable
{
    static constexpr uint32_t kModules = 100;
    static constexpr uint32_t kLevels = 8;

    // enabled[module][level]: 0 off, anything else on. Written only by the set-up.
    uint8_t enabled[kModules][kLevels] = {};
    // Published by the set-up once everything above is filled in; none while not set up.
    std::atomic<SLogLoggers*> logger{nullptr};
    // Static texts, not owned; none at creation.
    std::atomic<const char*> moduleNames[kModules] = {};
};

// The table, created on first use; runs the logger set-up when a path is set and it is not done.
SLogTable& GetLogTable();
// Names a module when index < 100 and the row has no name yet; the first name stays.
void RegisterLogModule(SLogTable& table, const char* name, uint32_t index);
