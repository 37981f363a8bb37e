#include "tests/console/ConsoleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// The tables of the conversion: 100 energies, 680 to 729.5 eV, with constants given in closed
// form, so the expected tensor needs none of the engine's loaders or tensor code.
double TableEnergy(int i)
{
    return 680.0 + 0.5 * i;
}
double TableDelta(int i)
{
    return 1e-3 + 1e-5 * i;
}
double TableBeta(int i)
{
    return 2e-3 - 1e-5 * i;
}
double TableDDelta(int i)
{
    return 3e-4 * (i % 7);
}
double TableDBeta(int i)
{
    return -2e-4 * (i % 5);
}

class Convert : public ConsoleFolder
{
protected:
    void SetUp() override
    {
        std::string db = "# E delta beta\n";
        std::string m = "# E ddelta dbeta\n";
        for (int i = 0; i < 100; ++i) {
            char line[128];
            std::snprintf(line, sizeof(line), "%.6f %.6e %.6e\n", TableEnergy(i), TableDelta(i),
                          TableBeta(i));
            db += line;
            std::snprintf(line, sizeof(line), "%.6f %.6e %.6e\n", TableEnergy(i), TableDDelta(i),
                          TableDBeta(i));
            m += line;
        }
        Write("fe.db", db);
        Write("fe.m", m);
        Write("plain.db", db);
    }

    // The .e file holds one line per energy of the .db table: E, then the nine elements of the
    // dielectric tensor row by row, real and imaginary part, each number followed by one blank.
    // The magnetisation points along y (gamma = phi = 90 degrees): the diagonal is
    // e0 = (1 - delta + i beta)^2 and the only other elements are xz = +Q and zx = -Q, with the
    // magneto-optic constant Q = 2i e0 (ddelta - i dbeta); without an .m table Q = 0.
    void CheckEFile(const std::string& base, bool magnetic) const
    {
        const std::string text = ReadWholeFile(folder / (base + ".e"));
        std::istringstream lines(text);
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line, "#converted from " + base);
        int i = 0;
        for (; std::getline(lines, line); ++i) {
            ASSERT_LT(i, 100) << line;
            ASSERT_FALSE(line.empty());
            EXPECT_EQ(line.back(), ' ');
            std::istringstream numbers(line);
            double values[19];
            for (double& v : values)
                ASSERT_TRUE(numbers >> v) << line;
            std::string rest;
            EXPECT_FALSE(numbers >> rest) << line;

            using C = std::complex<double>;
            const C n(1.0 - TableDelta(i), TableBeta(i));
            const C e0 = n * n;
            const C Q =
                magnetic ? 2.0 * C(0.0, 1.0) * e0 * C(TableDDelta(i), -TableDBeta(i)) : C(0.0, 0.0);
            const C expected[3][3] = {{e0, 0.0, Q}, {0.0, e0, 0.0}, {-Q, 0.0, e0}};
            EXPECT_NEAR(values[0], TableEnergy(i), 1e-9 * TableEnergy(i));
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) {
                    // "%e" keeps seven significant digits.
                    const C written(values[1 + 2 * (3 * r + c)], values[2 + 2 * (3 * r + c)]);
                    EXPECT_NEAR(written.real(), expected[r][c].real(),
                                1e-6 * std::abs(expected[r][c]) + 1e-15)
                        << "energy " << i << " element " << r << c;
                    EXPECT_NEAR(written.imag(), expected[r][c].imag(),
                                1e-6 * std::abs(expected[r][c]) + 1e-15)
                        << "energy " << i << " element " << r << c;
                }
        }
        EXPECT_EQ(i, 100);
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

    // The .e file's place is taken by a folder: it is not replaced.
    std::filesystem::create_directory(folder / "fe.e");
    run = Run("-convert fe");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Error: the output fe.e is a folder, not a regular file; it is not "
                           "replaced\n"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(std::filesystem::is_directory(folder / "fe.e"));
}

// A table with a line that cannot be read is refused by its loader, and no .e file is derived
// from what is left: without the .m table the tensor would lose its magnetic part, with a line
// read as zeros it would hold a value nobody measured.
TEST_F(Convert, TableWithAnUnreadableLineWritesNoEFile)
{
    const std::string old = "#converted from fe\n680 1 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 1 0 \n";
    const struct {
        const char* file;
        const char* line; // in place of line 3, the row of 680.5 eV
        const char* message;
    } cases[] = {
        {"fe.db", "680.500000 abc 1.995000e-03",
         "Error: fe.db line 3: number 2, \"abc\", is not a number"},
        {"fe.m", "680.500000 3.000000e-04", "Error: fe.m line 3: 2 of 3 numbers"},
        {"fe.m", "680.500000 3.0000l0e-04 -2.000000e-04",
         "Error: fe.m line 3: number 2, \"3.0000l0e-04\", is not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        SetUp();
        const std::string intact = ReadWholeFile(folder / c.file);
        const std::size_t from = intact.find('\n', intact.find('\n') + 1) + 1;
        const std::size_t to = intact.find('\n', from);
        Write(c.file, intact.substr(0, from) + c.line + intact.substr(to));
        Write("fe.e", old);
        const ProgramRun run = Run("-convert fe");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
        EXPECT_EQ(run.out.find("save fe.e"), std::string::npos) << run.out;
        EXPECT_EQ(ReadWholeFile(folder / "fe.e"), old);
    }
}

TEST_F(Convert, FailedWriteLeavesTheOldFileAsItWas)
{
    // The file-size limit makes a write fail part way, as a full disk does (the signal the limit
    // sends is ignored, so the write returns an error instead).
    const std::string old = "#converted from fe\n680 1 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 1 0 \n";
    Write("fe.e", old);
    const ProgramRun run = Run("-convert fe", "trap '' XFSZ; ulimit -f 16;");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Error: Could not save file fe.e: File too large\n"), std::string::npos)
        << run.err;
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
