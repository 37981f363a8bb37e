#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// A temporary directory of fixture tables, removed with the test.
struct FixtureDir {
    std::string path;
    FixtureDir()
    {
        std::string t = (std::filesystem::temp_directory_path() / "ombrix-tables-XXXXXX").string();
        if (mkdtemp(t.data()) != nullptr)
            path = t;
    }
    ~FixtureDir()
    {
        if (!path.empty())
            std::filesystem::remove_all(path);
    }
    FixtureDir(const FixtureDir&) = delete;
    FixtureDir& operator=(const FixtureDir&) = delete;

    // Writes `content` byte for byte to base + extension and returns the path of the base name,
    // the name the loaders are given.
    std::string Write(const std::string& base, const std::string& extension,
                      const std::string& content) const
    {
        std::ofstream out(path + "/" + base + extension, std::ios::binary);
        out << content;
        return path + "/" + base;
    }
};
