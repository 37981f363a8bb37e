#pragma once

#include "tests/support/TempFolder.h"
#include "tests/support/TimeScale.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

// Runs the built console program in a folder of its own and captures its output.
struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class ConsoleFolder : public ::testing::Test
{
protected:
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

    TempFolder temp{"ombrix-console"};
    const std::filesystem::path folder = temp.path();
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

// The lines of a program's output, without their line feeds.
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}
