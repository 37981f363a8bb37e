#include "engine/model/StateFile.h"
#include "tests/model/StateFileTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace statefiletest;

namespace
{

using Curve = CVector<double> CDataSet::*;
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Two measured sets of three points that hold all six curves, and a gauss function with a spline
// of five points. Every value differs from every other, so a value that moves to another point
// shows in the text.
CStateHandler PointFixture()
{
    CStateHandler s;
    s.lambda = 1.0;
    CGaussFunc g;
    g.usespline = true;
    for (int p = 0; p < 5; ++p)
        g.spline.AddPoint(10.0 * (p + 1), 0.25 * (p + 1));
    s.gaussfunctions.Add(g);
    s.datasets.Add(CDataSet()); // the calculation set, which the writer leaves out
    for (int n = 1; n <= 2; ++n) {
        CDataSet set;
        for (int p = 0; p < 3; ++p) {
            const double tag = 10.0 * n + p; // 10 to 22
            set.qz.Add(tag / 100.0);
            set.R0.Add(tag / 1000.0);
            set.A.Add(-tag / 10.0);
            set.Rp.Add(tag / 500.0);
            set.Rm.Add(tag / 200.0);
            set.eng.Add(700.0 + tag);
        }
        s.datasets.Add(set);
    }
    return s;
}

// What is done to the `occurrence`-th line (from 0, counted through the whole text) of `key`:
// its value replaced by `value` (written "key =" when empty), the line removed, or repeated.
struct Edit {
    enum Kind { Value, Remove, Repeat };
    const char* key;
    int occurrence;
    Kind kind = Value;
    std::string value = "abc";
};

std::string Edited(std::string text, const Edit& edit)
{
    const std::string pattern = std::string(edit.key) + " = ";
    std::size_t at = 0;
    for (int i = 0; i <= edit.occurrence; ++i) {
        at = text.find("\n  " + pattern, i == 0 ? 0 : at + 1);
        EXPECT_NE(at, std::string::npos) << edit.key << " " << edit.occurrence;
    }
    const std::size_t begin = at + 1;
    const std::size_t end = text.find('\n', begin) + 1;
    const std::string line = text.substr(begin, end - begin);
    switch (edit.kind) {
    case Edit::Value:
        return text.replace(begin, end - begin,
                            "  " + std::string(edit.key) + " =" +
                                (edit.value.empty() ? "" : " " + edit.value) + "\n");
    case Edit::Remove:
        return text.erase(begin, end - begin);
    case Edit::Repeat:
        return text.insert(begin, line);
    }
    return text;
}

// The number of the line (from 1) that `line` starts in `text`.
int LineNumber(const std::string& text, const std::string& line)
{
    const std::size_t at = text.find(line);
    EXPECT_NE(at, std::string::npos) << line;
    return 1 + int(std::count(text.begin(), text.begin() + std::ptrdiff_t(at), '\n'));
}

} // namespace

// A value of a data-set curve or of a spline list that cannot be read keeps its place as NaN, so
// no other value moves to another point; the warning names the line and the value's fate, a
// save writes "nan" there and a second read gives the same values. A curve whose count still
// differs from that of qz (a line missing or one too many) is dropped, with a warning that names
// the set, the curve and both counts.
TEST(StateFilePointValues, AnUnreadableValueKeepsItsPlaceAsNan)
{
    const std::string original = StateFileText(PointFixture());
    const std::string notCompared = " cannot be read; the point is kept as nan and not compared";
    const std::string passedOver =
        " cannot be read; the point is kept as nan and the spline passes over it";
    auto nanAt = [](int set, Curve curve, int point) {
        return [=](CStateHandler& s) { (s.datasets[set].*curve)[point] = kNan; };
    };
    auto splineNanAt = [](bool x, int point) {
        return [=](CStateHandler& s) {
            TSplineFunc& spline = s.gaussfunctions[0].spline;
            (x ? spline.x : spline.y)[point] = kNan;
        };
    };
    auto dropped = [](int set, Curve curve) {
        return [=](CStateHandler& s) { (s.datasets[set].*curve).Clear(); };
    };
    // The spline of uneven lists keeps the pairs both hold; `missing` is the y value not read.
    auto splineCut = [](int missing) {
        return [=](CStateHandler& s) {
            TSplineFunc& spline = s.gaussfunctions[0].spline;
            CVector<double> y;
            for (int p = 0; p < spline.y.Count(); ++p)
                if (p != missing)
                    y.Add(spline.y[p]);
            spline.y = y;
            spline.x.count = y.Count();
        };
    };
    const struct {
        std::vector<Edit> edits;
        std::vector<std::function<void(CStateHandler&)>> expected; // what the read state holds
        std::vector<std::string> unreadable; // the lines warned about, with their fates
        std::vector<std::string> droppedWarnings;
    } cases[] = {
        // dataset_qz of set 2, point 1 (the 5th qz line of the file), and so on.
        {{{"dataset_qz", 4}}, {nanAt(2, &CDataSet::qz, 1)}, {"dataset_qz = abc" + notCompared}, {}},
        {{{"dataset_R0", 4}}, {nanAt(2, &CDataSet::R0, 1)}, {"dataset_R0 = abc" + notCompared}, {}},
        {{{"dataset_A", 0}}, {nanAt(1, &CDataSet::A, 0)}, {"dataset_A = abc" + notCompared}, {}},
        {{{"dataset_Rp", 2}}, {nanAt(1, &CDataSet::Rp, 2)}, {"dataset_Rp = abc" + notCompared}, {}},
        {{{"dataset_Rm", 3}}, {nanAt(2, &CDataSet::Rm, 0)}, {"dataset_Rm = abc" + notCompared}, {}},
        {{{"dataset_eng", 5}},
         {nanAt(2, &CDataSet::eng, 2)},
         {"dataset_eng = abc" + notCompared},
         {}},
        {{{"gauss_splinex", 1}}, {splineNanAt(true, 1)}, {"gauss_splinex = abc" + passedOver}, {}},
        {{{"gauss_spliney", 3}}, {splineNanAt(false, 3)}, {"gauss_spliney = abc" + passedOver}, {}},
        // An empty value.
        {{{"dataset_R0", 1, Edit::Value, ""}},
         {nanAt(1, &CDataSet::R0, 1)},
         {"dataset_R0 = " + notCompared},
         {}},
        // Two values of one set in two curves: the values between them stay at their points.
        {{{"dataset_qz", 3, Edit::Value, "x"}, {"dataset_R0", 5}},
         {nanAt(2, &CDataSet::qz, 0), nanAt(2, &CDataSet::R0, 2)},
         {"dataset_qz = x" + notCompared, "dataset_R0 = abc" + notCompared},
         {}},
        // A line missing and a line too many.
        {{{"dataset_A", 4, Edit::Remove}},
         {dropped(2, &CDataSet::A)},
         {},
         {"data set 2 holds 2 dataset_A values for 3 dataset_qz values; the curve is dropped"}},
        {{{"dataset_Rm", 0, Edit::Repeat}},
         {dropped(1, &CDataSet::Rm)},
         {},
         {"data set 1 holds 4 dataset_Rm values for 3 dataset_qz values; the curve is dropped"}},
        {{{"gauss_spliney", 2, Edit::Remove}},
         {splineCut(2)},
         {},
         {"gauss function 1 holds 5 gauss_splinex values and 4 gauss_spliney values; the spline "
          "keeps the first 4 pairs"}},
    };
    for (const auto& c : cases) {
        std::string text = original;
        std::string trace;
        for (const Edit& edit : c.edits) {
            text = Edited(text, edit);
            trace += std::string(edit.key) + " #" + std::to_string(edit.occurrence) + " ";
        }
        SCOPED_TRACE(trace);
        std::vector<std::string> expectedMessages;
        for (const std::string& warning : c.unreadable) {
            const std::string line = warning.substr(0, warning.find(" cannot be read"));
            const std::string written = line.back() == ' ' ? line.substr(0, line.size() - 1) : line;
            expectedMessages.push_back("Warning: memory.all line " +
                                       std::to_string(LineNumber(text, "  " + written + "\n")) +
                                       ": " + warning);
        }
        for (const std::string& warning : c.droppedWarnings)
            expectedMessages.push_back("Warning: memory.all: " + warning);

        CStateHandler expected = PointFixture();
        for (const auto& change : c.expected)
            change(expected);
        const std::string expectedText = StateFileText(expected);

        CStateHandler s;
        std::vector<std::string> messages;
        ASSERT_TRUE(ReadFromText(s, text, {.messages = &messages}));
        EXPECT_EQ(messages, expectedMessages);
        // Every value at its point and every count as written: the text the state saves is that
        // of the fixture with "nan" in the places of the unreadable values.
        const std::string saved = StateFileText(s);
        EXPECT_EQ(saved, expectedText);
        std::size_t nans = 0;
        for (std::size_t at = saved.find(" = nan\n"); at != std::string::npos;
             at = saved.find(" = nan\n", at + 1))
            ++nans;
        EXPECT_EQ(nans, c.unreadable.size());

        // The saved file reads back to the same values, without a warning.
        CStateHandler again;
        messages.clear();
        ASSERT_TRUE(ReadFromText(again, saved, {.messages = &messages}));
        EXPECT_TRUE(messages.empty()) << messages.front();
        EXPECT_EQ(StateFileText(again), expectedText);
    }

    // Guard: a file whose values are all read reads and saves as it was, byte for byte.
    CStateHandler s;
    std::vector<std::string> messages;
    ASSERT_TRUE(ReadFromText(s, original, {.messages = &messages}));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(StateFileText(s), original);
}
