#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

// Shared by every test executable: files and folders a test writes live in a folder of its own,
// removed with the test.

inline std::string ReadWholeFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes `text` byte for byte (no line-end translation).
inline void WriteWholeFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A new, empty folder under the system's temporary folder (mkdtemp, so parallel test processes
// never share one), removed with everything in it when the object goes.
class TempFolder
{
public:
    explicit TempFolder(const std::string& prefix = "ombrix-test")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX"));
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary folder from " + pattern);
        path_ = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // Writes `text` into the file `name` of the folder and returns its full path.
    std::string Write(const std::string& name, const std::string& text) const
    {
        WriteWholeFile(path_ / name, text);
        return (path_ / name).string();
    }

    // Writes an optical-constant table base + extension (".db", ".m", ".e", ".cff") and returns
    // the full path of the base name, the name the table loaders are given.
    std::string WriteTable(const std::string& base, const std::string& extension,
                           const std::string& text) const
    {
        Write(base + extension, text);
        return (path_ / base).string();
    }

private:
    std::filesystem::path path_;
};
