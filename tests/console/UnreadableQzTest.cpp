#include "engine/model/StateHandler.h"
#include "tests/console/FitTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{

std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

// `text` with the value of the (k + 1)-th line that starts with `key` replaced by `value`.
std::string WithValue(std::string text, const std::string& key, int k, const std::string& value)
{
    std::size_t at = 0;
    for (int i = 0; i <= k; ++i) {
        at = text.find("\n" + key, at);
        if (at == std::string::npos)
            return text;
        at += 1 + key.size();
    }
    return text.replace(at, text.find('\n', at) - at, value);
}

// A qz that the state file does not give as a number (`abc`) keeps its point as nan: -refl,
// -dicrefl and -escan on the measured points print nan there, never a value that looks computed,
// and every other point as the set without that point gives it, also under a moving average.
TEST_F(ConsoleFit, AnUnreadableQzIsPrintedAsNanAndTheOtherPointsAsWithoutIt)
{
    const struct {
        const char* action;
        int averaging;
    } cases[] = {
        {"-refl", 0}, {"-refl", 2}, {"-dicrefl", 0}, {"-dicrefl", 2}, {"-escan", 0}, {"-escan", 2},
    };
    constexpr int k = 10;
    const CDataSet measured = MeasuredCurve(31);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " averaging " + std::to_string(c.averaging));
        CStateHandler state = FilmState(100.0);
        state.usemeasurementqz = 1;
        state.activedatasetindex = 1;
        state.averaging = c.averaging;
        state.datasets.Add(CDataSet());
        state.datasets.Add(measured);
        state.datasets[1].eng.SetSize(measured.qz.Count(), kEnergy);
        WriteState("with.all", state);
        Write("with.all",
              WithValue(ReadWholeFile(folder / "with.all"), "  dataset_qz = ", k, "abc"));
        CDataSet& without = state.datasets[1];
        for (CVector<double>* curve : {&without.qz, &without.R0, &without.eng}) {
            CVector<double> kept;
            for (int i = 0; i < curve->Count(); ++i)
                if (i != k)
                    kept.Add((*curve)[i]);
            *curve = kept;
        }
        WriteState("without.all", state);

        const ProgramRun withRun = Run(std::string("with.all ") + c.action);
        const ProgramRun withoutRun = Run(std::string("without.all ") + c.action);
        ASSERT_EQ(withRun.exitCode, 0) << withRun.err;
        ASSERT_EQ(withoutRun.exitCode, 0) << withoutRun.err;
        const std::vector<std::string> with = Lines(withRun.out);
        const std::vector<std::string> others = Lines(withoutRun.out);
        ASSERT_EQ(with.size(), 31u) << withRun.out;
        ASSERT_EQ(others.size(), 30u) << withoutRun.out;
        // qz and the calculated values are nan; -escan's first column is the point's energy.
        const std::vector<std::string> point = Words(with[k]);
        const bool scan = std::string(c.action) == "-escan";
        ASSERT_EQ(point.size(), std::string(c.action) == "-refl" ? 2u : 3u) << with[k];
        for (std::size_t j = scan ? 1 : 0; j < point.size(); ++j)
            EXPECT_EQ(point[j], "nan") << with[k];
        for (std::size_t i = 0; i < others.size(); ++i)
            EXPECT_EQ(with[i < k ? i : i + 1], others[i]) << i;
        // No point lies outside the tables.
        EXPECT_EQ(withRun.err.find("outside the energy range"), std::string::npos) << withRun.err;
    }
}

} // namespace
