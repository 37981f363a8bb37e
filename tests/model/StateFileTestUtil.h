#pragma once

#include "engine/model/StateFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace statefiletest
{

// The fixtures beside the tests: tests/data/state.
inline std::filesystem::path FixtureDir()
{
    return std::filesystem::path(__FILE__).parent_path().parent_path() / "data" / "state";
}

inline std::string ReadText(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteText(const std::filesystem::path& p, const std::string& text)
{
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// A folder of its own for one test, removed afterwards.
class TempDir
{
public:
    TempDir()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                ("ombrix_statefile_" + std::to_string(::getpid()) + "_" + info->name());
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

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

} // namespace statefiletest
