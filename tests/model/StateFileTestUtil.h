#pragma once

#include "engine/model/StateFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

namespace statefiletest
{

// The fixtures beside the tests: tests/data/state.
inline std::filesystem::path FixtureDir()
{
    return std::filesystem::path(__FILE__).parent_path().parent_path() / "data" / "state";
}

// Reads a state from text held in memory.
inline bool ReadFromText(CStateHandler& state, const std::string& text,
                         const StateFileOptions& options = {})
{
    std::istringstream in(text);
    return ReadStateStream(state, in, "memory.all", options);
}

// The header and an empty state of the current layout, for files that test single keys.
inline std::string Keys(const std::string& lines)
{
    return "fileversion = 1\n" + lines;
}

// The state that reading `text` into `s` gives; a failed read fails the test.
inline CStateHandler Read(const std::string& text, CStateHandler s = CStateHandler())
{
    EXPECT_TRUE(ReadFromText(s, text)) << text;
    return s;
}

} // namespace statefiletest
