#pragma once

#include "engine/model/StateHandler.h"

#include <istream>
#include <string>

// The text state file: "key = value" lines, comments, section order as the writer writes them.
struct StateFileOptions {
    // The console program's state has no "scattering" key; the engine library's and the GUI's do.
    bool scatteringKey = true;
};

// Reads into a copy and assigns it to `state` only on success (true).
bool ReadStateFile(CStateHandler& state, const char* fileName, const StateFileOptions& options = {});
// Writes to a temporary file beside the target and renames it over the target; false on any
// error, leaving an existing file untouched.
bool WriteStateFile(const CStateHandler& state, const char* fileName,
                    const StateFileOptions& options = {});
