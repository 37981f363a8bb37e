#include "engine/model/StateFile.h"
#include "engine/model/TextInput.h"
#include "tests/model/StateFileTestUtil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace statefiletest;

namespace
{

// `count` copies of `text`.
std::string Repeated(const std::string& text, int count)
{
    std::string all;
    // A count of zero or less gives an empty text.
    for (int i = 0; i < count; ++i)
        all += text;
    return all;
}

// Read, write, read and write again: the second text equals the first. After one save every
// state is in the form a save keeps ("lambda = 0" of a file without lambda, for one, reads back
// as 1.0), so the fixed point is reached after the first save.
void ExpectStableRoundTrip(const CStateHandler& s)
{
    const std::string t1 = StateFileText(s);
    CStateHandler s2;
    ASSERT_TRUE(ReadFromText(s2, t1));
    const std::string t2 = StateFileText(s2);
    CStateHandler s3;
    ASSERT_TRUE(ReadFromText(s3, t2));
    // t2 is compared with the text of a third read, not with t1, because the first save may change
    // values to their saved form.
    EXPECT_EQ(StateFileText(s3), t2);
}

TEST(StateFileRobustness, KeysWithoutARecordAreIgnored)
{
    CStateHandler s;
    // Each field key comes before any record key of its kind (layer, element, el_layer,
    // fit_variable, gauss_function, datasetnumber), so no record exists for it to act on.
    ASSERT_TRUE(ReadFromText(s, Keys("layer_d = 5\nlayer_z = 1\nlayer_db = x\nel_f1 = 2\n"
                                     "el_layer = 0\nel_d = 3\nfit_id = 4\nfit_value = 1\n"
                                     "gauss_splinex = 1\ndatasettitle = t\ndataset_R0 = 1\n")));
    EXPECT_TRUE(s.layers.IsEmpty());
    EXPECT_TRUE(s.elementsystems.IsEmpty());
    EXPECT_TRUE(s.fitvariables.IsEmpty());
    EXPECT_TRUE(s.gaussfunctions.IsEmpty());
    EXPECT_TRUE(s.datasets.IsEmpty()); // a pending set without points and no "datasetnumber"
    ExpectStableRoundTrip(s);
}

TEST(StateFileRobustness, ActiveIndexOutsideTheSetsNamesNoSet)
{
    CStateHandler s;
    // The index is kept as read although no set exists; ActiveDataSet does the range check itself.
    ASSERT_TRUE(ReadFromText(s, Keys("activedatasetindex = 99\nmeasurementdataversion = 2\n")));
    EXPECT_EQ(s.activedatasetindex, 99);
    EXPECT_EQ(s.ActiveDataSet(), nullptr);
    // The out-of-range index is written back unchanged, not clamped.
    EXPECT_NE(StateFileText(s).find("activedatasetindex = 99\n"), std::string::npos);
    ExpectStableRoundTrip(s);
    // Reading again into the same s: a negative index names no set either.
    ASSERT_TRUE(ReadFromText(s, Keys("activedatasetindex = -3\n")));
    EXPECT_EQ(s.ActiveDataSet(), nullptr);
}

TEST(StateFileRobustness, CountsBeyondTheirBoundsAreRefused)
{
    // A refused count leaves the defaults of 200 points and 50 population, and an accepted one
    // replaces them. The cases cover a value that overflows int32, one that fits int32 but exceeds
    // the bound, a negative value, and values at or inside the bound (1048576 points, 1000
    // population).
    const struct {
        const char* lines;
        int32_t points, population;
    } cases[] = {
        {"numberofpoints = 99999999999\n", 200, 50}, {"numberofpoints = 2000000000\n", 200, 50},
        {"numberofpoints = -5\n", 200, 50},          {"numberofpoints = 1048576\n", 1048576, 50},
        {"evo_population = 2000000000\n", 200, 50},  {"evo_population = -1\n", 200, 50},
        {"evo_population = 1000\n", 200, 1000},
    };
    for (const auto& c : cases) {
        CStateHandler s;
        ASSERT_TRUE(ReadFromText(s, Keys(c.lines))) << c.lines;
        EXPECT_EQ(s.numberofpoints, c.points) << c.lines;
        EXPECT_EQ(s.evo_population, c.population) << c.lines;
    }
}

TEST(StateFileRobustness, MegabyteLine)
{
    // The title has 2^20 characters with a space at index 1000, to check length and inner spaces.
    // The line of 2^20 '=' signs is a key line with an empty key, and the lambda value carries
    // 2^20 trailing spaces.
    std::string title(1 << 20, 'x');
    title[1000] = ' ';
    CStateHandler s;
    ASSERT_TRUE(ReadFromText(s, Keys("measurementdataversion = 2\ndatasetnumber = 1\n"
                                     " datasettitle = " +
                                     title + "\n" + std::string(1 << 20, '=') + "\n" +
                                     "lambda = 2" + std::string(1 << 20, ' ') + "\n")));
    // Set 0 plus the titled set from datasetnumber = 1.
    ASSERT_EQ(s.datasets.Count(), 2);
    EXPECT_EQ(s.datasets[1].title.Str(), title);
    EXPECT_EQ(s.lambda, 2.0);
    ExpectStableRoundTrip(s);
}

TEST(StateFileRobustness, BinaryInput)
{
    // A fixed seed gives the same 20 rounds of bytes on every run.
    std::mt19937 random(12345);
    for (int round = 0; round < 20; ++round) {
        std::string bytes(20000, '\0');
        for (char& c : bytes)
            c = char(random() & 0xff);
        // Sprinkle keys in so that the binary lands inside records and blocks.
        bytes.insert(5000, "\nlayerversion = 1\n#\n3\n");
        bytes.insert(9000, "\nmeasurementdataversion = 2\ndatasetnumber = 1\n datasettitle = ");
        bytes.insert(15000, "\n  dataset_qz = 1\n  dataset_R0 = 1\n  dataset_R0 = 2\n");
        CStateHandler s;
        std::istringstream in(bytes);
        // The read may be refused. Only a read that succeeds must round-trip, but the curve
        // invariant must hold either way.
        if (ReadStateStream(s, in, "binary.all"))
            ExpectStableRoundTrip(s);
        for (const CDataSet& set : s.datasets)
            EXPECT_TRUE(CurvesMatchQz(set));
    }
}

TEST(StateFileRobustness, PositionalCountsOutOfRange)
{
    // In each block a positional count takes the place of %s: the layer blocks of two versions,
    // the magnetic block's function count and its spline point count, and the measurement point
    // count. Each count is negative, too large, too large for int32, or not a number, so at most
    // the one record the text holds may be read.
    const char* blocks[] = {
        "layerversion = 1\n#\n%s\n#\n#\n0 Si 0 0 0 0 1\n",
        "layerversion = 2\n#\n%s\n#\n#\n#\n0 Si 0 0 0 0 1\n",
        "magneticversion = 3\n#\n%s\n#\n#\n#\n#\n#\n0 0 1 0 0 0 0 0 1 0 0\n",
        "magneticversion = 3\n#\n1\n#\n#\n#\n#\n#\n0 0 1 0 0 0 0 0 1 0 0\n%s\n1 2\n",
        "measurementdataversion = 1\n#\n%s\n#\n0.1 1 0\n",
    };
    for (const char* block : blocks) {
        for (const char* n : {"-5", "2000000000", "99999999999", "x"}) {
            // 256 bytes hold the longest block with the longest count.
            char text[256];
            std::snprintf(text, sizeof text, block, n);
            CStateHandler s;
            std::istringstream in(text);
            ASSERT_TRUE(ReadStateStream(s, in, "positional.all")) << text;
            EXPECT_LE(s.layers.Count(), 1) << text;
            EXPECT_LE(s.gaussfunctions.Count(), 1) << text;
            if (!s.gaussfunctions.IsEmpty()) {
                EXPECT_LE(s.gaussfunctions[0].spline.PointCount(), 1) << text;
            }
            EXPECT_LE(s.datasets.Count(), 2) << text;
            ExpectStableRoundTrip(s);
        }
    }
}

TEST(StateFileRobustness, CurvesAndSplinesOfUnequalLengthAreMadeConsistent)
{
    CStateHandler s;
    ASSERT_TRUE(ReadFromText(s, Keys("magneticversion = 4\n gauss_function = 1\n"
                                     "  gauss_splinex = 1\n  gauss_splinex = 2\n"
                                     "  gauss_spliney = 5\n"
                                     "measurementdataversion = 2\ndatasetnumber = 1\n"
                                     "  dataset_qz = 1\n  dataset_R0 = 1\n  dataset_R0 = 2\n"
                                     "  dataset_qz = 2\n  dataset_A = 3\n  dataset_Rp = 4\n"
                                     "  dataset_Rp = 5\n  dataset_Rm = abc\n")));
    ASSERT_EQ(s.gaussfunctions.Count(), 1);
    // Two x values and one y value: both lists are cut to the one full point.
    EXPECT_EQ(s.gaussfunctions[0].spline.x.Count(), 1);
    EXPECT_EQ(s.gaussfunctions[0].spline.y.Count(), 1);
    ASSERT_EQ(s.datasets.Count(), 2);
    const CDataSet& set = s.datasets[1];
    EXPECT_EQ(set.qz.Count(), 2);
    EXPECT_EQ(set.R0.Count(), 2);
    EXPECT_TRUE(set.A.IsEmpty()); // one value for two points
    EXPECT_EQ(set.Rp.Count(), 2);
    // The one Rm value is refused, so Rm holds no values.
    EXPECT_TRUE(set.Rm.IsEmpty());
    EXPECT_TRUE(CurvesMatchQz(set));

    // The writer itself never reads past a curve or a spline that breaks its invariant.
    CStateHandler broken;
    // A spline with two x values and no y values, and a set with two qz values but one R0 value,
    // are built directly so that the reader cannot make them consistent first.
    CGaussFunc g;
    g.spline.x.Add(1.0);
    g.spline.x.Add(2.0);
    broken.gaussfunctions.Add(g);
    CDataSet bad;
    bad.qz.Add(0.1);
    bad.qz.Add(0.2);
    bad.R0.Add(1.0);
    // An empty set 0 comes first, so the broken set sits at index 1, where the reader puts the
    // first set of points.
    broken.datasets.Add(CDataSet());
    broken.datasets.Add(bad);
    const std::string text = StateFileText(broken);
    // Neither the spline's y values nor the short R0 curve are written.
    EXPECT_EQ(text.find("gauss_spliney"), std::string::npos);
    EXPECT_EQ(text.find("dataset_R0"), std::string::npos);
}

// A stream buffer that hands out `text` and then fails, as a disk or a network file system can.
class FailingBuffer : public std::streambuf
{
public:
    // The get area spans all of text_, so every character is read before underflow is called. setg
    // points into text_, which lives as long as the buffer.
    explicit FailingBuffer(std::string text) : text_(std::move(text))
    {
        setg(text_.data(), text_.data(), text_.data() + text_.size());
    }

protected:
    // Called only once the get area is used up. std::istream catches the exception and sets
    // badbit, so the reader sees a failed stream and not an end of file.
    int_type underflow() override { throw std::runtime_error("read error"); }

private:
    std::string text_;
};

TEST(StateFileRobustness, FailedReadIsAnErrorNotTheEnd)
{
    CStateHandler s;
    s.qzmax = 0.7;
    // before is copied after qzmax is changed, so the later equality checks also catch a field
    // that a refused read reset.
    const CStateHandler before = s;
    {
        std::istringstream in("lambda = 3\n");
        in.setstate(std::ios::badbit);
        // A stream already in a bad state is refused before any line is applied; a null name is
        // accepted.
        EXPECT_FALSE(ReadStateStream(s, in, nullptr));
    }
    // The read fails after the first two lines: a cut state is not taken.
    for (const char* rest :
         {"qzmax = 0.2\nlambda = 3\n", "layerversion = 2\n#\n1\n#\n#\n#\n0 Si"}) {
        // Every line of the text is handed out, and the failure comes where an end of file would;
        // the second text stops inside a layer block.
        FailingBuffer buffer(Keys(rest));
        std::istream in(&buffer);
        EXPECT_FALSE(ReadStateStream(s, in, "cut.all")) << rest;
        // qzmax is still 0.7 and every other field is unchanged: nothing of the partial read is
        // kept.
        EXPECT_TRUE(s == before) << rest;
    }
}

TEST(StateFileRobustness, OnlyRegularFilesOfTextLinesAreRead)
{
    TempFolder dir;
    // The third line (after the line Keys adds and the qzmax line) is one character longer than
    // kMaxTextLineLength.
    const std::string longLine = Keys("qzmax = 0.2\n") + std::string(kMaxTextLineLength + 1, 'x');
    WriteWholeFile(dir / "long.all", longLine);
    // Opening a named pipe for reading blocks until a writer opens it, so this case only ends if
    // the pipe is refused without being read.
    ASSERT_EQ(mkfifo((dir / "pipe.all").c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* message; // part of the one message
    } cases[] = {
        {"/dev/zero", "/dev/zero is not a regular file"},
        {dir.path().string(), "is not a regular file"},
        {(dir / "pipe.all").string(), "pipe.all is not a regular file"},
        {(dir / "long.all").string(), "long.all line 3 is longer than 4194304 characters"},
    };
    // Every case fails with exactly one message and leaves qzmax at 0.7.
    for (const auto& c : cases) {
        CStateHandler s;
        s.qzmax = 0.7;
        std::vector<std::string> messages;
        EXPECT_FALSE(ReadStateFile(s, c.path.c_str(), {.messages = &messages})) << c.path;
        EXPECT_EQ(s.qzmax, 0.7) << c.path;
        ASSERT_EQ(messages.size(), 1u) << c.path;
        EXPECT_NE(messages[0].find(c.message), std::string::npos) << messages[0];
    }
    // A line just within the bound is read.
    WriteWholeFile(dir / "fits.all",
                   Keys("qzmax = 0.25 #" + std::string(kMaxTextLineLength - 16, 'x')));
    // The file's second line is 14 characters of "qzmax = 0.25 #" plus kMaxTextLineLength - 16
    // x's, which is two characters below the bound; the text after '#' is no part of the value.
    CStateHandler s;
    std::vector<std::string> messages;
    EXPECT_TRUE(ReadStateFile(s, (dir / "fits.all").c_str(), {.messages = &messages}));
    EXPECT_EQ(s.qzmax, 0.25);
    EXPECT_TRUE(messages.empty());
}

// A file named as a state file from which no key is read is refused, and the state is left as
// it was (the reader alone would take it and clear the script); a file that holds keys is read
// with or without a file version.
TEST(StateFileRobustness, ANamedFileFromWhichNoKeyIsReadIsNoStateFile)
{
    TempFolder dir;
    const std::string noKey = "Error: no key was read from %; it is no state file";
    // In mac.all carriage returns end no line and are dropped, so the file is the single line "# a
    // statefileversion = 1qzmax = 0.25". That line is a comment, so both refusals apply.
    const std::string lone =
        "Error: % holds carriage returns without line feeds, which end no line of a state file";
    const struct {
        const char* name;
        const char* text; // null: no such file
        bool read;
        std::vector<std::string> refusal; // "%" stands for the file's name
        double qzmax;
    } cases[] = {
        {"empty.all", "", false, {noKey}, 0.7},
        {"meas.dat", "0.01 0.98\n0.02 0.5\n0.03 1e-3\n", false, {noKey}, 0.7},
        {"unknown.all", "# a comment\nnokey = 1\n", false, {noKey}, 0.7},
        {"mac.all", "# a state\rfileversion = 1\rqzmax = 0.25\r", false, {noKey, lone}, 0.7},
        {"nover.all", "qzmax = 0.25\n", true, {}, 0.25},
        {"good.all", "fileversion = 1\nqzmax = 0.25\n", true, {}, 0.25},
        {"version2.all", "fileversion = 2\nqzmax = 0.25\n", false, {}, 0.7},
        {"missing.all", nullptr, false, {}, 0.7},
    };
    // Each case writes its file unless text is null, then reads it into a state with qzmax 0.7 and
    // one script line.
    for (const auto& c : cases) {
        const std::string path = (dir / c.name).string();
        if (c.text)
            WriteWholeFile(path, c.text);
        CStateHandler s;
        s.qzmax = 0.7;
        s.scriptline.Add(CString("x = 1"));
        // refusal starts non-empty, so the check shows that it is replaced, not appended to.
        std::vector<std::string> refusal{"left over"};
        std::vector<std::string> messages;
        EXPECT_EQ(ReadNamedStateFile(s, path.c_str(), refusal, {.messages = &messages}), c.read)
            << c.name;
        std::vector<std::string> expected;
        // Only the first '%' of each expected line is replaced by the path.
        for (std::string line : c.refusal)
            expected.push_back(line.replace(line.find('%'), 1, path));
        EXPECT_EQ(refusal, expected) << c.name;
        EXPECT_EQ(s.qzmax, c.qzmax) << c.name;
        // A read that succeeds clears the script lines; a refused one keeps the caller's line.
        EXPECT_EQ(s.scriptline.Count(), c.read ? 0 : 1) << c.name;
        // In all these cases, refusals go only to refusal and nothing goes to messages.
        EXPECT_TRUE(messages.empty()) << c.name;
    }
}

TEST(StateFileRobustness, RefusedValuesAreReportedWithKeyAndLine)
{
    const struct {
        std::string text;
        const char* message; // part of the one warning
    } cases[] = {
        {Keys("qzmax = 0.3\nnumberofpoints = 2000000\n"),
         "memory.all line 3: numberofpoints = 2000000 is not a count from 0 to 1048576"},
        {Keys("numberofpoints = -4\n"), "line 2: numberofpoints = -4 is not a count"},
        {Keys("\n\nqzmax = abc\n"), "line 4: qzmax = abc cannot be read"},
        {Keys("layerversion = 2\n#\n2\n#\n#\n#\n0 Si 0 0 0 0 1\n5 Fe 0 x 0 0 1\n"),
         "line 9: a value of the layerversion block cannot be read"},
        {Keys("measurementdataversion = 1\n#\n2\n#\n0.1 1 0\n0.2 q 0\n"),
         "line 7: a value of the measurementdataversion block"},
        {Keys("magneticversion = 3\n#\n1\n#\n#\n#\n#\n#\n0 0 1 0 y 0 0 0 1 0 0\n"),
         "line 10: a value of the magneticversion block"},
    };
    // Each refused value gives one warning naming the text, the line and the key. The read still
    // succeeds, and numberofpoints stays at its default.
    for (const auto& c : cases) {
        CStateHandler s;
        std::vector<std::string> messages;
        EXPECT_TRUE(ReadFromText(s, c.text, {.messages = &messages})) << c.text;
        ASSERT_EQ(messages.size(), 1u) << c.text;
        EXPECT_NE(messages[0].find(c.message), std::string::npos) << messages[0];
        EXPECT_EQ(messages[0].rfind("Warning: ", 0), 0u) << messages[0];
        EXPECT_EQ(s.numberofpoints, CStateHandler().numberofpoints) << c.text;
    }
    // Values that are read give no message.
    CStateHandler s;
    std::vector<std::string> messages;
    EXPECT_TRUE(
        ReadFromText(s, Keys("numberofpoints = 300\nqzmax = 0.4\n"), {.messages = &messages}));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(s.numberofpoints, 300);
}

// A value is read from its start and the rest is ignored, so "80,9" reads as 80: every value
// whose text is not wholly a number is named with the line and what was read.
TEST(StateFileRobustness, ValuesThatAreNotWhollyNumbersAreNamed)
{
    const char* const comma = " (numbers in state files take a decimal point, not a comma)";
    // message is the whole warning after its prefix. read checks the field the value reached, or
    // that a value which could not be read left the field at its default.
    const struct {
        std::string lines;
        std::string message; // the one warning, after "Warning: memory.all "
        std::function<bool(const CStateHandler&)> read;
    } cases[] = {
        {"layer = 0\nlayer_d = 80,9\n",
         "line 3: layer_d = 80,9 is not wholly a number; read as 80" + std::string(comma),
         [](const CStateHandler& s) { return s.layers[0].d == 80.0; }},
        {"qzmax = 0.25abc\n", "line 2: qzmax = 0.25abc is not wholly a number; read as 0.25",
         [](const CStateHandler& s) { return s.qzmax == 0.25; }},
        {"numberofpoints = 12.5\n",
         "line 2: numberofpoints = 12.5 is not wholly a number; read as 12",
         [](const CStateHandler& s) { return s.numberofpoints == 12; }},
        {"energy = 700eV\n", "line 2: energy = 700eV is not wholly a number; read as 700",
         [](const CStateHandler& s) { return s.lambda == 12398.326 / 700.0; }},
        {"fastresolution = 1x\n", "line 2: fastresolution = 1x is not wholly a number; read as 1",
         [](const CStateHandler& s) { return s.fastresolution; }},
        {"layer = 0\nlayer_sigma = abc\n",
         "line 3: layer_sigma = abc cannot be read; the value is not used",
         [](const CStateHandler& s) { return s.layers[0].sigma == 0.0; }},
        {"scriptparameters = 2;\n",
         "line 2: scriptparameters = 2; is not wholly a number; read as 2",
         [](const CStateHandler& s) { return s.scriptparameters.Count() == 1; }},
        {"fitvariableversion = 1\nfit_variable = 0\nfit_value = 1.5e-3,2\n",
         "line 4: fit_value = 1.5e-3,2 is not wholly a number; read as 0.0015" + std::string(comma),
         [](const CStateHandler& s) { return s.fitvariables[0].value == 1.5e-3; }},
        {"measurementdataversion = 2\ndatasetnumber = 1\ndataset_qz = 0,05\n",
         "line 4: dataset_qz = 0,05 is not wholly a number; read as 0" + std::string(comma),
         [](const CStateHandler& s) { return s.datasets[1].qz[0] == 0.0; }},
        // A value is echoed with its control characters escaped (an escape sequence would act on
        // the terminal) and cut after 80 characters (a value of megabytes would flood it).
        {"qzmax = 0.25\x1b]0;title\x07\n",
         "line 2: qzmax = 0.25\\x1b]0;title\\x07 is not wholly a number; read as 0.25",
         [](const CStateHandler& s) { return s.qzmax == 0.25; }},
        {"layer = 0\nlayer_sigma = \x01\t\x7f\\\n",
         "line 3: layer_sigma = \\x01\\t\\x7f\\\\ cannot be read; the value is not used",
         [](const CStateHandler& s) { return s.layers[0].sigma == 0.0; }},
        {"qzmax = 0.5" + std::string(5000, 'x') + "\n",
         "line 2: qzmax = 0.5" + std::string(77, 'x') +
             "... (5003 characters) is not wholly a number; read as 0.5",
         [](const CStateHandler& s) { return s.qzmax == 0.5; }},
        // Three ASCII characters, then characters of two and of three bytes: the 80th byte lies
        // inside a character, and the cut goes back to the end of the one before. The count is
        // of characters, not bytes.
        {"qzmax = 0.5" + Repeated("\xc3\xa9", 1000) + "\n",
         "line 2: qzmax = 0.5" + Repeated("\xc3\xa9", 38) +
             "... (1003 characters) is not wholly a number; read as 0.5",
         [](const CStateHandler& s) { return s.qzmax == 0.5; }},
        {"qzmax = 0.5" + Repeated("\xe2\x82\xac", 1000) + "\n",
         "line 2: qzmax = 0.5" + Repeated("\xe2\x82\xac", 25) +
             "... (1003 characters) is not wholly a number; read as 0.5",
         [](const CStateHandler& s) { return s.qzmax == 0.5; }},
    };
    // The echo is cut after 80 bytes. "0.5" and 5000 x's are 5003 characters, cut to "0.5" and 77
    // x's. With é (2 bytes), 3 + 77 bytes end inside the 39th é, so 38 are kept. With € (3 bytes),
    // 77 bytes hold 25 whole characters.
    for (const auto& c : cases) {
        CStateHandler s;
        std::vector<std::string> messages;
        ASSERT_TRUE(ReadFromText(s, Keys(c.lines), {.messages = &messages})) << c.lines;
        // Exactly one warning per case, compared in full.
        EXPECT_EQ(messages, std::vector<std::string>{"Warning: memory.all " + c.message});
        EXPECT_TRUE(c.read(s)) << c.lines;
    }
}

TEST(StateFileRobustness, ValueWarningsAreTenLinesAndACount)
{
    // A file written with decimal commas: one value per line, each line named until ten.
    std::string lines = "layer = 0\n";
    // Keys adds one line and "layer = 0" is the next, so layer_d = i,5 lies on line i + 3.
    for (int i = 0; i < 25; ++i)
        lines += "layer_d = " + std::to_string(i) + ",5\n";
    CStateHandler s;
    std::vector<std::string> messages;
    ASSERT_TRUE(ReadFromText(s, Keys(lines), {.messages = &messages}));
    // Ten named warnings and one count of the remaining 15.
    ASSERT_EQ(messages.size(), 11u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(messages[size_t(i)].rfind("Warning: memory.all line " + std::to_string(i + 3) +
                                                ": layer_d = " + std::to_string(i) + ",5 is",
                                            0),
                  0u)
            << messages[size_t(i)];
    EXPECT_EQ(messages[10],
              "Warning: memory.all: 15 more values that are not wholly numbers are not listed");
    // Each layer_d overwrote the one before, so the last, 24,5, read as 24.
    EXPECT_EQ(s.layers[0].d, 24.0);

    // Numbers the writer writes, signs, exponents and the non-finite ones included, are wholly
    // numbers.
    CStateHandler written;
    // Tiny, negative, infinite and NaN values, as the writer writes them.
    written.qzmax = 1e-300;
    written.resolution = -0.5;
    written.engscanmin = std::numeric_limits<double>::infinity();
    written.engscanmax = -std::numeric_limits<double>::infinity();
    written.engscanqz = std::numeric_limits<double>::quiet_NaN();
    written.scriptparameters.Add(-1.25e7);
    messages.clear();
    // s is reused here; only the absence of messages is checked.
    ASSERT_TRUE(ReadFromText(s, StateFileText(written), {.messages = &messages}));
    EXPECT_TRUE(messages.empty()) << messages.front();
    // Leading plus signs also count as wholly numbers.
    ASSERT_TRUE(
        ReadFromText(s, Keys("qzmax = +0.5\nnumberofpoints = +7\n"), {.messages = &messages}));
    EXPECT_TRUE(messages.empty()) << messages.front();
}

} // namespace
