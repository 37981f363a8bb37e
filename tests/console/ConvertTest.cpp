#include "tests/console/ConsoleTestSupport.h"

#include "engine/model/MaterialConstants.h"
#include "engine/model/OpticalConstants.h"
#include "engine/model/Schicht.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

class Convert : public ConsoleFolder
{
protected:
    void SetUp() override
    {
        ConsoleFolder::SetUp();
        std::string db = "# E delta beta\n";
        std::string m = "# E ddelta dbeta\n";
        for (int i = 0; i < 100; ++i) {
            char line[128];
            const double E = 680.0 + 0.5 * i;
            std::snprintf(line, sizeof(line), "%.6f %.6e %.6e\n", E, 1e-3 + 1e-5 * i,
                          2e-3 - 1e-5 * i);
            db += line;
            std::snprintf(line, sizeof(line), "%.6f %.6e %.6e\n", E, 3e-4 * (i % 7),
                          -2e-4 * (i % 5));
            m += line;
        }
        Write("fe.db", db);
        Write("fe.m", m);
        Write("plain.db", db);
    }

    // The tensor the conversion should write for energy E: the material's constants at E and
    // the magneto-optical tensor for gamma = phi = 90 degrees.
    static ComplexMatrix4<double> ExpectedTensor(const CMaterialConstants& material, double E,
                                                 bool magnetic)
    {
        Schicht<double> layer;
        SetOpticalBlock(layer, InterpolateMaterialConstants(material, E));
        MagnetoOpticTensor(layer, 90.0, 90.0, magnetic ? 1 : 0);
        return layer.tensor;
    }

    void CheckEFile(const std::string& base, bool magnetic) const
    {
        const std::string text = ReadWholeFile(folder / (base + ".e"));
        std::istringstream lines(text);
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line, "#converted from " + base);
        int count = 0;
        while (std::getline(lines, line)) {
            ++count;
            // 19 numbers, each followed by one blank.
            int blanks = 0;
            for (char c : line)
                blanks += c == ' ';
            EXPECT_EQ(blanks, 19) << line;
            EXPECT_EQ(line.back(), ' ');
        }
        EXPECT_EQ(count, 100);

        CMaterialConstants source(0);
        ASSERT_TRUE(LoadMaterialConstants(source, (folder / base).c_str(), false));
        CMaterialConstants converted(0);
        ASSERT_TRUE(LoadEFile(converted, (folder / base).c_str()));
        ASSERT_EQ(converted.e.Count(), 100);
        bool offDiagonal = false;
        for (int i = 0; i < 100; ++i) {
            const CEpsilonEntry& entry = converted.e[i];
            EXPECT_NEAR(entry.E, source.db[i].E, 1e-6 * source.db[i].E);
            const ComplexMatrix4<double> expected =
                ExpectedTensor(source, source.db[i].E, magnetic);
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c) {
                    EXPECT_NEAR(entry.tensor.e[r][c].real(), expected.e[r][c].real(), 1e-6);
                    EXPECT_NEAR(entry.tensor.e[r][c].imag(), expected.e[r][c].imag(), 1e-6);
                    if (r != c && std::abs(entry.tensor.e[r][c]) > 0.0)
                        offDiagonal = true;
                }
            }
        }
        EXPECT_EQ(offDiagonal, magnetic);
    }
};

TEST_F(Convert, WritesTheTensorTableWithMagneticPart)
{
    Write("fe.e", "stale content that must go\n");
    const ProgramRun run = Run("-convert fe never.all");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, 8), "load fe\n");
    EXPECT_NE(run.out.find("set magnetic direction to gamma=90 degrees and phi=90 degrees\n"
                           "save fe.e\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.err.find("Error"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("# Loading state"), std::string::npos); // the state is never read
    CheckEFile("fe", true);
}

TEST_F(Convert, WithoutMTableTheTensorIsDiagonal)
{
    const ProgramRun run = Run("-convert plain");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "Error: Could not find file plain.m. Ignore magneto-optical constants\n");
    EXPECT_NE(run.out.find("set magnetic direction to gamma=90 degrees and phi=90 degrees\n"
                           "save plain.e\n"),
              std::string::npos);
    CheckEFile("plain", false);
}

TEST_F(Convert, FailuresEndWithExitCodeOne)
{
    ProgramRun run = Run("-convert absent");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Error: Could not find file absent.db\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder / "absent.e"));

    // The .e file's place is taken by a folder: it cannot be created.
    std::filesystem::create_directory(folder / "fe.e");
    run = Run("-convert fe");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Error: Could not save file fe.e\n"), std::string::npos) << run.err;
}

TEST_F(Convert, FailedWriteLeavesTheOldFileAsItWas)
{
    // The file-size limit makes a write fail part way, as a full disk does (the signal the limit
    // sends is ignored, so the write returns an error instead).
    const std::string old = "#converted from fe\n680 1 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 1 0 \n";
    Write("fe.e", old);
    const ProgramRun run = Run("-convert fe", "trap '' XFSZ; ulimit -f 16;");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Error: Could not save file fe.e\n"), std::string::npos) << run.err;
    EXPECT_EQ(ReadWholeFile(folder / "fe.e"), old);
    // No piece of the new table is left beside it.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find("fe.e.tmp"), std::string::npos)
            << entry.path();
    // Without the limit the same conversion replaces the old file.
    EXPECT_EQ(Run("-convert fe").exitCode, 0);
    CheckEFile("fe", true);
}

} // namespace
