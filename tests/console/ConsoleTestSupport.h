#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Runs the built console program in a folder of its own and captures its output.
struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline std::string ReadWholeFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteWholeFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

class ConsoleFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ombrix-console-XXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // `arguments` is shell text (the tests quote nothing that needs it); `prefix` goes before the
    // program, e.g. "taskset -c 0".
    ProgramRun Run(const std::string& arguments, const std::string& prefix = "") const
    {
        const std::string command = "cd '" + folder.string() + "' && " + prefix + " '" +
                                    OMBRIX_CONSOLE_PROGRAM + "' " + arguments +
                                    " >stdout.txt 2>stderr.txt";
        const int status = std::system(command.c_str());
        ProgramRun run;
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = ReadWholeFile(folder / "stdout.txt");
        run.err = ReadWholeFile(folder / "stderr.txt");
        return run;
    }

    void Write(const std::string& name, const std::string& text) const
    {
        WriteWholeFile(folder / name, text);
    }

    std::filesystem::path folder;
};

// A state file in the console's layout: header, layers "delta beta sigma d db", then key lines.
struct TestLayer {
    double delta = 0.0;
    double beta = 0.0;
    double sigma = 0.0;
    double d = 0.0;
    const char* db = "vacuum";
};

inline std::string StateText(std::initializer_list<TestLayer> layers, const std::string& settings)
{
    std::ostringstream s;
    s << "# Complete Status of Ombrix\n# File Version\nfileversion = 1\n\n"
      << "# layer configuration\nlayerversion = 3\n";
    int i = 0;
    for (const TestLayer& l : layers) {
        s << "# layer " << i << "\n layer = " << i << "\n  layer_d = " << l.d
          << "\n  layer_db = " << l.db << "\n  layer_delta = " << l.delta
          << "\n  layer_beta = " << l.beta << "\n  layer_sigma = " << l.sigma << "\n\n";
        ++i;
    }
    s << "\n" << settings;
    return s.str();
}
