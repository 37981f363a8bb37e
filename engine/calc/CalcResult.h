#pragma once

// The int every calculation driver and calculation entry point returns.
enum CalcResult : int {
    CalcSuccess = 1,
    CalcAngleCriterion = 2,    // a point or resolution sample lies beyond the angle criterion
    CalcScriptCompilation = 3, // the script failed to load or to run its set-up
    CalcScriptExecution = 4,   // the script's Start raised an error
    CalcException = 5,         // an angle sample failed (exception, non-finite intensity)
    CalcMissingTables = 6,     // optical constants could not be set from the tables
};
