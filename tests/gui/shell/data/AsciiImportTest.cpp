// The import of measured text tables: the buffered line reader, the splitting of a line into
// number fields, and the dialog "ASCII File Properties" with its preview and import.

#include "gui/shell/data/AsciiImportForm.h"
#include "gui/shell/data/AsciiLineReader.h"

#include "tests/gui/shell/MainWindowFixture.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/TempFolder.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace tk;
namespace drv = tk::driver;

namespace
{

using Fields = std::vector<std::string>;

// Each case runs SplitAsciiLine on one line, separator and indent and compares every resulting
// field. The rules these cases pin down are these. The indent's leading separators are dropped.
// Every later separator ends a field, and whatever follows the last one is a field too, so
// ";;0.5;;0.8;" with indent 2 gives "0.5", "", "0.8", "". Blanks, CR and LF are removed from
// inside fields. Under a blank separator, a run of blanks ends a single field.
TEST(AsciiLineSplitTest, FieldsAreWhatStandsBetweenSeparatorsWithoutBlanks)
{
    // Builds "1;2;...;150;", which holds 150 fields, while the expectation lists only the first
    // 100, so the split keeps at most 100 fields.
    std::string hundredFifty;
    for (int i = 1; i <= 150; ++i)
        hundredFifty += std::to_string(i) + ";";
    Fields first100;
    for (int i = 1; i <= 100; ++i)
        first100.push_back(std::to_string(i));

    struct Case {
        std::string line;
        // An int rather than a char, so that kNoSeparator fits beside the real separator
        // characters.
        int separator;
        int indent; // leading separators that end nothing
        Fields fields;
    };
    // Worked example from the table: under ',' the line "0,5" splits into "0" and ",5", because
    // the separator opens the next field and stays in it.
    const Case cases[] = {
        // Every separator after the indent ends a field, an empty one too.
        {";;0.5;;0.8;", ';', 2, {"0.5", "", "0.8", ""}},
        {"0.014\t\t9.7e-3\n", '\t', 0, {"0.014", "", "9.7e-3"}},
        {"\t\t0.1\t0.2", '\t', 2, {"0.1", "0.2"}},
        {"\t\t0.1\t0.2", '\t', 1, {"", "0.1", "0.2"}},
        {"\t\t0.1\t0.2", '\t', 0, {"", "", "0.1", "0.2"}},
        {" ;\t;0.5;0.8", ';', 1, {"", "0.5", "0.8"}},
        {"0.01\t2.5e-3\t-1E+2\r\n", '\t', 0, {"0.01", "2.5e-3", "-1E+2"}},
        // With the blank as separator a run of blanks (leading ones too) ends one field.
        {"  0.014   abc\t 9.7e-3 \r\n", ' ', 0, {"0.014", "abc", "9.7e-3", ""}},
        // A blank is no separator under TAB: both numbers run together.
        {"0.01 0.5\n", '\t', 0, {"0.010.5"}},
        // A separator that is a number character also joins the new field.
        {"0,5", ',', 0, {"0", ",5"}},
        // Letters stay in their field.
        {"qz=0.1 ; R=7e-4 # point 1\n", ';', 0, {"qz=0.1", "R=7e-4#point1"}},
        {"0.O14 1.5e-3x\n", ' ', 0, {"0.O14", "1.5e-3x"}},
        {"1;2;3", kNoSeparator, 0, {"1;2;3"}},
        {"", ';', 0, {""}},
        {"\n", '\t', 0, {""}},
        {hundredFifty, ';', 0, first100},
    };
    for (const Case& c : cases) {
        // Names the line and the indent in any failure message, since all cases share one EXPECT.
        SCOPED_TRACE(c.line + " indent " + std::to_string(c.indent));
        EXPECT_EQ(SplitAsciiLine(c.line, c.separator, c.indent), c.fields);
    }
}

// LeadingSeparators counts separators before the first character that is neither a separator nor a
// blank. Blanks between them are passed over: " \t \t0.1" under TAB gives 2. A line holding
// nothing but "\r\n" gives 0. Under a blank separator, or kNoSeparator, the count is 0.
TEST(AsciiLineSplitTest, LeadingSeparatorsAreCountedUpToTheFirstFieldWithoutBlanks)
{
    struct Case {
        std::string line;
        int separator;
        int count;
    };
    const Case cases[] = {
        {"\t\t0.1\t0.2", '\t', 2},
        {" \t \t0.1", '\t', 2},
        {"0.1\t\t0.2", '\t', 0},
        {";\t;0.5;", ';', 2},
        {"\r\n", ';', 0},
        {";;\n", ';', 2},
        {"x;0.5", ';', 0},
        // Leading blanks end no field, so a blank separator has no indent.
        {"   0.1 0.2", ' ', 0},
        {";;1", kNoSeparator, 0},
    };
    // The trace carries only the line, because each case has a single separator and count.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(LeadingSeparators(c.line, c.separator), c.count);
    }
}

// Lines "k\t10^-k" for k = 1 .. n.
std::string Table(int n, bool lastLineFeed = true)
{
    std::string text;
    for (int k = 1; k <= n; ++k) {
        text += "0.0" + std::to_string(k) + "\t1e-" + std::to_string(k);
        // Only the line feed after the last line depends on lastLineFeed; every earlier line
        // always ends with one.
        if (k < n || lastLineFeed)
            text += "\n";
    }
    return text;
}

// Writes about 2.6 reader blocks of text, so ReadLine must join lines that straddle block
// boundaries. CountLines counts line feeds, not lines.
TEST(AsciiLineReaderTest, ReadsEveryLineAcrossBlockBoundariesAndTheLastOneWithoutLineFeed)
{
    TempFolder folder;
    // About 2.6 blocks of 64 KiB, the last line without a line feed.
    std::string text;
    std::vector<std::string> lines;
    for (int i = 0; i < 12000; ++i) {
        lines.push_back(std::to_string(i) + "\t" + std::to_string(i * 0.5) + "\n");
        text += lines.back();
    }
    // Drops the final line feed from both the expectation and the file text, so the last line is
    // one without a line feed.
    lines.back().pop_back();
    text.pop_back();
    // A file this long guarantees that at least two block boundaries fall inside it.
    ASSERT_GT(text.size(), 2 * AsciiLineReader::kBlockSize);
    const std::string file = folder.Write("long.dat", text);

    AsciiLineReader reader;
    ASSERT_TRUE(reader.Open(file));
    // There are 12000 lines but only 11999 line feeds, because the last line has none.
    EXPECT_EQ(reader.CountLines(), 11999);
    std::string line;
    for (const std::string& expected : lines) {
        ASSERT_TRUE(reader.ReadLine(line));
        ASSERT_EQ(line, expected);
    }
    // At the end of the file, ReadLine returns false and leaves the out string empty.
    EXPECT_FALSE(reader.ReadLine(line));
    EXPECT_EQ(line, "");
    // Preset to 'x' so that a failed ReadBufferedByte can be told apart from a byte that was
    // actually read.
    char byte = 'x';
    EXPECT_FALSE(reader.ReadBufferedByte(byte));

    // Counting in the middle counts what is left and keeps the place.
    ASSERT_TRUE(reader.Open(file));
    ASSERT_TRUE(reader.ReadLine(line));
    // After one line has been read, only the remaining 11998 line feeds are counted.
    EXPECT_EQ(reader.CountLines(), 11998);
    // The next line read is still the second one, so counting does not move the read position.
    ASSERT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(line, lines[1]);
    EXPECT_FALSE(reader.Open((folder / "missing.dat").string()));
    // After a failed Open, the reader delivers no lines.
    EXPECT_FALSE(reader.ReadLine(line));
}

TEST(AsciiLineReaderTest, AByteOrderMarkAtTheStartOfTheFileIsPassedOverAndNowhereElse)
{
    // These are the three bytes in which UTF-8 writes the byte-order mark.
    const std::string mark = "\xEF\xBB\xBF";
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> lines;
    };
    // Only one mark, and only at the very start, is removed. A second mark, a mark on a later
    // line, or a partial mark all stay in the text. Files shorter than three bytes, including an
    // empty one, come through unchanged.
    const Case cases[] = {
        {"a mark", mark + "0.01 0.95\n0.02 0.5", {"0.01 0.95\n", "0.02 0.5"}},
        {"a mark alone", mark, {}},
        {"no mark", "0.01 0.95\n", {"0.01 0.95\n"}},
        {"a mark on the second line", "0.01\n" + mark + "0.02\n", {"0.01\n", mark + "0.02\n"}},
        {"two marks", mark + mark + "1\n", {mark + "1\n"}},
        {"a part of a mark",
         "\xEF\xBB"
         "1\n",
         {"\xEF\xBB"
          "1\n"}},
        {"two bytes", "1\n", {"1\n"}},
        {"an empty file", "", {}},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AsciiLineReader reader;
        // All cases reuse one file name, and each case rewrites its content before a fresh reader
        // opens it.
        ASSERT_TRUE(reader.Open(folder.Write("marked.dat", c.text)));
        // Called after Open and before the first ReadLine, where the read position is still at
        // byte 0.
        reader.PassOverByteOrderMark();
        std::vector<std::string> lines;
        std::string line;
        // Collects lines until ReadLine returns false, so an empty file or a bare mark yields no
        // lines.
        while (reader.ReadLine(line))
            lines.push_back(line);
        EXPECT_EQ(lines, c.lines);
    }
    // The line count is not changed by the mark.
    AsciiLineReader reader;
    ASSERT_TRUE(reader.Open(folder.Write("marked.dat", mark + "1\n2\n3")));
    reader.PassOverByteOrderMark();
    // "1\n2\n3" holds two line feeds, and the skipped mark does not change that count.
    EXPECT_EQ(reader.CountLines(), 2);
    std::string line;
    ASSERT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(line, "1\n");
}

// Each test gets fresh windows from MainWindowTest, a temporary folder for the files it writes,
// and the number of sets present before it starts.
class AsciiImportTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Recorded after Build, which resets CurrentState, so Added counts only the sets this test
        // imports.
        setsBefore = CurrentState.datasets.Count();
    }
    // A dialog as "Load Dataset" makes it, on a file of the temporary folder.
    TForm3* Dialog(const std::string& text, const std::vector<int>& columns, int header = 0,
                   const std::string& name = "refl.dat")
    {
        // The dialog is created with the main form as its owner; the "Load Dataset" test finds
        // such dialogs among the form's components.
        auto* dialog = new TForm3(form);
        dialog->FileName = folder.Write(name, text);
        // The import appends its new set to this list, so the set appears in
        // CurrentState.datasets.
        dialog->DataSets = &CurrentState.datasets;
        // Refreshes the main window's dataset list after an import; the test of the new set checks
        // that list.
        dialog->OnImported = [this] { form->ShowDatasetList(); };
        // These four values are copied into each imported set, as the test of the new set checks.
        dialog->Energy = 707.0;
        dialog->Resolution = 0.003;
        dialog->Multiplicator = 2.0;
        dialog->Translator = 1e-9;
        // Show comes before the header and column settings because Show itself opens the file,
        // counts its lines and reports a missing file.
        dialog->Show();
        // The header count travels as edit text, so a non-integer can be typed in (see the
        // header-count test).
        dialog->Edit1->SetText(std::to_string(header));
        Choose(dialog, columns);
        return dialog;
    }
    void Choose(TForm3* dialog, const std::vector<int>& columns)
    {
        // Each code is picked in the left list and then added. The order of the codes is the order
        // of the file's fields.
        for (int code : columns) {
            drv::ChooseListItem(dialog->ListBox1, code);
            drv::Click(dialog->AddButton);
        }
    }
    std::vector<std::string> Chosen(TForm3* dialog) const
    {
        return Items(dialog->ListBox2->Items());
    }
    // The text of every preview cell, row by row.
    std::vector<std::vector<std::string>> Preview(TForm3* dialog) const
    {
        std::vector<std::vector<std::string>> rows;
        for (int r = 0; r < dialog->StringGrid1->RowCount(); ++r) {
            rows.emplace_back();
            for (int c = 0; c < dialog->StringGrid1->ColCount(); ++c)
                rows.back().push_back(dialog->StringGrid1->Cells(c, r));
        }
        return rows;
    }
    // TAB through its check box, any other separator typed into the separator edit.
    void UseSeparator(TForm3* dialog, char separator)
    {
        drv::Click(dialog->CheckBox1);
        ASSERT_FALSE(dialog->CheckBox1->Checked());
        // TAB needs the box checked again. Any other separator goes into the separator edit, which
        // is enabled while the box is off.
        if (separator == '\t')
            drv::Click(dialog->CheckBox1);
        else
            drv::TypeText(dialog->Edit2, std::string(1, separator));
        ASSERT_EQ(dialog->CheckBox1->Checked(), separator == '\t');
    }
    int Added() const { return CurrentState.datasets.Count() - setsBefore; }
    // Precondition: at least one set exists. Callers assert a count first.
    const CDataSet& Last() const
    {
        return CurrentState.datasets[CurrentState.datasets.Count() - 1];
    }

    TempFolder folder;
    int setsBefore = 0;
};

TEST_F(AsciiImportTest, EveryDataLineBecomesAPointWithOrWithoutTheLastLineFeed)
{
    struct Case {
        const char* what;
        std::string text;
        int header;
    };
    const Case cases[] = {
        {"line feed after every line", Table(10), 0},
        {"no line feed after the last line", Table(10, false), 0},
        {"a blank line at the end", Table(10) + "\n", 0},
        {"blank lines before and between",
         "\r\n" + Table(5) + " \t\r\n\n" + Table(10).substr(Table(5).size()), 0},
        {"two header lines", "# qz R\n# measured\n" + Table(10, false), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh dialog for each case. Qz is the first field and R0 the second.
        TForm3* dialog = Dialog(c.text, {TForm3::kQz, TForm3::kR0}, c.header);
        const int before = CurrentState.datasets.Count();
        drv::Click(dialog->OkButton);
        EXPECT_TRUE(Messages().empty());
        ASSERT_EQ(CurrentState.datasets.Count(), before + 1);
        const CDataSet& set = Last();
        // Blank lines, including one of just blanks and CR, add no points.
        ASSERT_EQ(set.qz.Count(), 10);
        ASSERT_EQ(set.R0.Count(), 10);
        for (int k = 1; k <= 10; ++k) {
            EXPECT_EQ(set.qz[k - 1], std::stod("0.0" + std::to_string(k)));
            EXPECT_EQ(set.R0[k - 1], std::stod("1e-" + std::to_string(k)));
        }
        // Quantities that are not chosen stay empty in the new set.
        EXPECT_EQ(set.Rp.Count(), 0);
        EXPECT_EQ(set.eng.Count(), 0);
        // A successful import hides the dialog; a refused one leaves it visible.
        EXPECT_FALSE(dialog->Visible());
    }
}

TEST_F(AsciiImportTest, TheNewSetCarriesTheFileTheDialogsValuesAndIsListedButNotActive)
{
    // Six ';'-separated fields. The leading "1" falls to the dummy column, and the others fill qz,
    // A, Rp, Rm and eng.
    TForm3* dialog =
        Dialog("1;0.1;0.9;5e-3;4e-3;700\n", {TForm3::kDummy, TForm3::kQz, TForm3::kAsymmetry,
                                             TForm3::kRp, TForm3::kRm, TForm3::kEnergy});
    // Set directly rather than by clicks; the result is the same as UseSeparator(dialog, ';').
    dialog->CheckBox1->SetChecked(false);
    dialog->Edit2->SetText(";");
    drv::Click(dialog->OkButton);
    ASSERT_EQ(Added(), 1);
    const CDataSet& set = Last();
    EXPECT_EQ(set.file.Str(), (folder / "refl.dat").string());
    // The title is the file's name without its folder.
    EXPECT_EQ(set.title.Str(), "refl.dat");
    EXPECT_EQ(set.energy, 707.0);
    EXPECT_EQ(set.resolution, 0.003);
    EXPECT_EQ(set.multiplicator, 2.0);
    EXPECT_EQ(set.translator, 1e-9);
    EXPECT_EQ(set.qztranslation, 0.0);
    EXPECT_EQ(set.polarization, CPolarization());
    EXPECT_EQ(set.active, 0);
    EXPECT_EQ(set.comment.Str(), "");
    ASSERT_EQ(set.qz.Count(), 1);
    EXPECT_EQ(set.qz[0], 0.1);
    EXPECT_EQ(set.A[0], 0.9);
    EXPECT_EQ(set.Rp[0], 5e-3);
    EXPECT_EQ(set.Rm[0], 4e-3);
    EXPECT_EQ(set.eng[0], 700.0);
    EXPECT_EQ(set.R0.Count(), 0);
    // The new set is appended but not activated, so the active index stays at 0.
    EXPECT_EQ(CurrentState.activedatasetindex, 0);
    EXPECT_EQ(Items(form->DatasetFrame->DataList->Items()),
              (std::vector<std::string>{"Empty (active)", "refl.dat"}));
}

TEST_F(AsciiImportTest, ABadSecondDataLineIsReportedByItsFileLineInPreviewAndImport)
{
    const std::string text = "header\nheader\n0.01\t1e-3\n0.02\tx\n0.03\t1e-5\n";
    TForm3* dialog = Dialog(text, {TForm3::kQz, TForm3::kR0}, 2);
    drv::Click(dialog->PreviewButton);
    drv::Click(dialog->OkButton);
    // The line's number in the file, then the file and the line as it stands there.
    const std::string message = "Error converting line 4\n" + dialog->FileName + ": \"0.02\tx\"";
    // Preview reports once and OK reports once. Nothing is imported, and the dialog stays open.
    EXPECT_EQ(Messages(), (std::vector<std::string>{message, message}));
    EXPECT_EQ(Added(), 0);
    EXPECT_TRUE(dialog->Visible());
}

// A field of a chosen column that is empty or holds anything but a number refuses its line; it
// neither gives way to the next column's value nor loses the letter that made it unreadable.
TEST_F(AsciiImportTest, AFieldThatIsNoNumberRefusesItsLineInPreviewAndImport)
{
    struct Case {
        const char* what;
        char separator;
        std::string bad; // the second data line
    };
    // "nan" is refused as well. Empty cells under TAB or ';' are refused, including an empty first
    // cell when the first data line had no indent.
    const Case cases[] = {
        {"a word", ' ', "0.014 abc 9.7e-3"},
        {"nan", ' ', "0.014 nan 9.7e-3"},
        {"an empty TAB cell", '\t', "0.014\t\t9.7e-3"},
        {"an empty ; cell", ';', "0.014;;9.7e-3"},
        {"an empty first TAB cell", '\t', "\t0.25\t0.003"},
        {"an empty first ; cell", ';', ";0.25;0.003"},
        {"the letter O for a zero", ' ', "0.O14 0.9"},
        {"a letter after a number", ' ', "1.5e-3x 0.9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the recorded messages so that each case sees only its own two reports.
        dialogs->entries.clear();
        const std::string sep(1, c.separator);
        // Three data lines with the bad one in the middle, so the reported line is 2 in every
        // case.
        const std::string text =
            "0.01" + sep + "0.5" + sep + "0.05\n" + c.bad + "\n0.03" + sep + "0.3" + sep + "0.03\n";
        TForm3* dialog = Dialog(text, {TForm3::kQz, TForm3::kR0});
        UseSeparator(dialog, c.separator);
        drv::Click(dialog->PreviewButton);
        drv::Click(dialog->OkButton);
        const std::string message =
            "Error converting line 2\n" + dialog->FileName + ": \"" + c.bad + "\"";
        EXPECT_EQ(Messages(), (std::vector<std::string>{message, message}));
        EXPECT_EQ(Added(), 0);
        EXPECT_TRUE(dialog->Visible());
    }
}

// Guard: files whose fields hold numbers only, however spaced, read as they always did.
TEST_F(AsciiImportTest, AlignedColumnsLineEndsLeadingSeparatorsAndTrailingTextStillRead)
{
    struct Case {
        const char* what;
        char separator;
        std::string text;
    };
    // Blank runs, CR before LF, leading blanks, and a leading separator that the first line's
    // indent absorbs are all accepted. Trailing fields that are not chosen, such as "ok", are
    // ignored.
    const Case cases[] = {
        {"aligned with several blanks", ' ', "0.014   0.9\n0.02    0.5\n"},
        {"Windows line ends", ' ', "0.014 0.9\r\n0.02 0.5\r\n"},
        {"leading blanks", ' ', "  0.014 0.9\n 0.02 0.5\n"},
        {"a leading TAB", '\t', "\t0.014\t0.9\n\t0.02\t0.5\n"},
        {"a leading ;", ';', ";0.014;0.9\n;0.02;0.5\n"},
        {"a text column after the chosen ones", ' ', "0.014 0.9 ok\n0.02 0.5 ok\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs->entries.clear();
        TForm3* dialog = Dialog(c.text, {TForm3::kQz, TForm3::kR0});
        UseSeparator(dialog, c.separator);
        drv::Click(dialog->PreviewButton);
        // Four rows: the names, two data rows, and a third data row left empty because the file
        // has only two data lines.
        EXPECT_EQ(Preview(dialog),
                  (std::vector<std::vector<std::string>>{
                      {"Qz (needed)", "R0"}, {"0.014", "0.9"}, {"0.02", "0.5"}, {"", ""}}));
        const int before = CurrentState.datasets.Count();
        drv::Click(dialog->OkButton);
        EXPECT_TRUE(Messages().empty());
        ASSERT_EQ(CurrentState.datasets.Count(), before + 1);
        EXPECT_EQ(Last().qz.Count(), 2);
        EXPECT_EQ(Last().R0.Count(), 2);
        EXPECT_EQ(Last().qz[0], 0.014);
        EXPECT_EQ(Last().R0[0], 0.9);
        EXPECT_EQ(Last().qz[1], 0.02);
        EXPECT_EQ(Last().R0[1], 0.5);
    }
}

// The first data line tells how many TABs every line is indented by. A line indented by more has
// an empty first cell; one indented by less cannot be told from a line whose first cell is empty.
TEST_F(AsciiImportTest, TheFirstDataLinesIndentIsKeptByEveryLineInPreviewAndImport)
{
    struct Case {
        const char* what;
        std::string text;
        std::vector<int> columns;
        // The qz and R0 fields as written, of every line; none: line 2 is refused.
        std::vector<std::pair<std::string, std::string>> points;
    };
    // First case: the second line carries one more TAB, so its qz cell is empty and it is refused.
    // Second case: the second line carries one TAB fewer and is refused. Third case: the empty
    // cell falls under the dummy column, which takes it, so both lines import.
    const Case cases[] = {
        {"a second line indented by two TABs",
         "\t0.01\t0.95\n\t\t0.25\t0.003\n",
         {TForm3::kQz, TForm3::kR0},
         {}},
        {"a first line with an empty qz cell",
         "\t0.25\t0.003\n0.02\t0.5\t0.002\n",
         {TForm3::kQz, TForm3::kR0},
         {}},
        {"an empty label cell",
         "A\t0.01\t0.95\t0.001\n\t0.02\t0.5\t0.002\n",
         {TForm3::kDummy, TForm3::kQz, TForm3::kR0},
         {{"0.01", "0.95"}, {"0.02", "0.5"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs->entries.clear();
        TForm3* dialog = Dialog(c.text, c.columns);
        // A code's position in the chosen list is its column in the preview grid.
        auto column = [&c](int code) {
            return static_cast<int>(std::find(c.columns.begin(), c.columns.end(), code) -
                                    c.columns.begin());
        };
        drv::Click(dialog->PreviewButton);
        const int before = CurrentState.datasets.Count();
        drv::Click(dialog->OkButton);
        if (c.points.empty()) {
            // The file's second line, taken from after its first line feed; the final character
            // cut off below is that line's line feed.
            const std::string line = c.text.substr(c.text.find('\n') + 1);
            const std::string message = "Error converting line 2\n" + dialog->FileName + ": \"" +
                                        line.substr(0, line.size() - 1) + "\"";
            EXPECT_EQ(Messages(), (std::vector<std::string>{message, message}));
            EXPECT_EQ(CurrentState.datasets.Count(), before);
            // A refused line adds no set, so there are no points to compare.
            continue;
        }
        EXPECT_TRUE(Messages().empty());
        ASSERT_EQ(CurrentState.datasets.Count(), before + 1);
        ASSERT_EQ(Last().qz.Count(), static_cast<int>(c.points.size()));
        ASSERT_EQ(Last().R0.Count(), static_cast<int>(c.points.size()));
        // Preview row k + 1 shows each point's fields as written in the file, and the imported
        // values are those fields read as numbers.
        for (std::size_t k = 0; k < c.points.size(); ++k) {
            const int row = static_cast<int>(k) + 1;
            EXPECT_EQ(dialog->StringGrid1->Cells(column(TForm3::kQz), row), c.points[k].first);
            EXPECT_EQ(dialog->StringGrid1->Cells(column(TForm3::kR0), row), c.points[k].second);
            EXPECT_EQ(Last().qz[static_cast<int>(k)], std::stod(c.points[k].first));
            EXPECT_EQ(Last().R0[static_cast<int>(k)], std::stod(c.points[k].second));
        }
    }
}

// Editors on other systems begin a UTF-8 file with an invisible byte-order mark; it is passed
// over at the start of the file, and only there.
TEST_F(AsciiImportTest, AByteOrderMarkAtTheStartOfTheFileIsPassedOverInPreviewAndImport)
{
    const std::string mark = "\xEF\xBB\xBF";
    struct Case {
        const char* what;
        char separator;
        std::string indent;
    };
    // The third case puts a TAB before every line. It reads only if the mark is passed over before
    // the first line's indent is counted.
    const Case cases[] = {
        {"blank", ' ', ""},
        {"TAB", '\t', ""},
        {"TAB before every line", '\t', "\t"},
    };
    const double qz[] = {0.01, 0.02, 0.03, 0.04};
    const double r0[] = {0.95, 0.5, 0.25, 0.125};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs->entries.clear();
        const std::string sep(1, c.separator);
        // Four lines, the mark before the first one only, each line prefixed with the case's
        // indent.
        const std::string text = mark + c.indent + "0.01" + sep + "0.95\n" + c.indent + "0.02" +
                                 sep + "0.5\n" + c.indent + "0.03" + sep + "0.25\n" + c.indent +
                                 "0.04" + sep + "0.125\n";
        TForm3* dialog = Dialog(text, {TForm3::kQz, TForm3::kR0});
        UseSeparator(dialog, c.separator);
        drv::Click(dialog->PreviewButton);
        // The first preview row shows the values without the mark.
        EXPECT_EQ(dialog->StringGrid1->Cells(0, 1), "0.01");
        EXPECT_EQ(dialog->StringGrid1->Cells(1, 1), "0.95");
        const int before = CurrentState.datasets.Count();
        drv::Click(dialog->OkButton);
        EXPECT_TRUE(Messages().empty());
        ASSERT_EQ(CurrentState.datasets.Count(), before + 1);
        ASSERT_EQ(Last().qz.Count(), 4);
        ASSERT_EQ(Last().R0.Count(), 4);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(Last().qz[k], qz[k]);
            EXPECT_EQ(Last().R0[k], r0[k]);
        }
    }
    // Guard: elsewhere the mark stays in its field and refuses the line.
    dialogs->entries.clear();
    // A mark at the start of a later line stays in its qz field, which then is no number.
    const std::string bad = mark + "0.02 0.5";
    TForm3* dialog = Dialog("0.01 0.95\n" + bad + "\n0.03 0.25\n", {TForm3::kQz, TForm3::kR0});
    UseSeparator(dialog, ' ');
    drv::Click(dialog->PreviewButton);
    const int before = CurrentState.datasets.Count();
    drv::Click(dialog->OkButton);
    const std::string message =
        "Error converting line 2\n" + dialog->FileName + ": \"" + bad + "\"";
    EXPECT_EQ(Messages(), (std::vector<std::string>{message, message}));
    EXPECT_EQ(CurrentState.datasets.Count(), before);
}

TEST_F(AsciiImportTest, ALineWithTooFewFieldsStopsPreviewAndImport)
{
    // The second line has two fields where three are chosen. Even a dummy column needs its field.
    const std::string text = "0.01\t1e-3\t0\n0.02\t1e-4\n";
    TForm3* dialog = Dialog(text, {TForm3::kQz, TForm3::kR0, TForm3::kDummy});
    drv::Click(dialog->PreviewButton);
    drv::Click(dialog->OkButton);
    // Preview and import report the same shortage in different words, and each reports once.
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Error: Not enough information in line 2",
                                                    "Error: Too less information in line 2"}));
    EXPECT_EQ(Added(), 0);
}

TEST_F(AsciiImportTest, PreviewShowsTheFirstThreeDataLinesUnderTheColumnNames)
{
    // The one header line skips "# run 17". The empty line after it is passed over, and three of
    // the four data lines are shown.
    const std::string text = "# run 17\n\nA 0.0100\t2.50e-03\t7\nB 0.02\t1.25E-3\t8\n"
                             "C 0.03\t6e-4\t9\nD 0.04\t3e-4\t10\n";
    TForm3* dialog = Dialog(text, {TForm3::kDummy, TForm3::kQz, TForm3::kR0}, 1);
    // A "dummy" column shows its field as it is, letters and all.
    drv::Click(dialog->PreviewButton);
    EXPECT_TRUE(Messages().empty());
    // A dummy field is shown as written, with the blank removed ("A 0.0100" becomes "A0.0100").
    // Number fields are shown re-formatted: "2.50e-03" as "0.0025" and "1.25E-3" as "0.00125".
    EXPECT_EQ(Preview(dialog),
              (std::vector<std::vector<std::string>>{{"dummy", "Qz (needed)", "R0"},
                                                     {"A0.0100", "0.0025", "7"},
                                                     {"B0.02", "0.00125", "8"},
                                                     {"C0.03", "0.0006", "9"}}));
    EXPECT_EQ(dialog->StringGrid1->ColWidths(1), 100);
    EXPECT_EQ(dialog->StringGrid1->FixedCols(), 0);
    // A file with fewer data lines shows what it has.
    TForm3* shortFile = Dialog("0.5\t0.25\n", {TForm3::kQz, TForm3::kR0}, 0, "short.dat");
    drv::Click(shortFile->PreviewButton);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Preview(shortFile), (std::vector<std::vector<std::string>>{
                                      {"Qz (needed)", "R0"}, {"0.5", "0.25"}, {"", ""}, {"", ""}}));
    // Previewing imports nothing.
    EXPECT_EQ(Added(), 0);
}

TEST_F(AsciiImportTest, QzMustBeChosenOnceAndEveryOtherQuantityAtMostOnce)
{
    struct Case {
        std::vector<int> columns;
        const char* message;
    };
    // A missing Qz and a doubled Qz share one message. Any other quantity chosen twice is named in
    // its own message.
    const Case cases[] = {
        {{TForm3::kR0, TForm3::kDummy}, "Error: Choose the column \"Qz (needed)\" exactly once"},
        {{TForm3::kQz, TForm3::kQz}, "Error: Choose the column \"Qz (needed)\" exactly once"},
        {{TForm3::kQz, TForm3::kR0, TForm3::kR0},
         "Error: The column \"R0\" is chosen more than once"},
        {{TForm3::kQz, TForm3::kAsymmetry, TForm3::kAsymmetry},
         "Error: The column \"Asym\" is chosen more than once"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        dialogs->entries.clear();
        TForm3* dialog = Dialog("0.1\t0.2\t0.3\n", c.columns);
        drv::Click(dialog->PreviewButton);
        drv::Click(dialog->OkButton);
        EXPECT_EQ(Messages(), (std::vector<std::string>{c.message, c.message}));
    }
    EXPECT_EQ(Added(), 0);
    // Two dummy columns are fine.
    dialogs->entries.clear();
    // Only dummy may repeat. The fourth field, 0.2, becomes R0.
    TForm3* dialog =
        Dialog("9\t0.1\t8\t0.2\n", {TForm3::kDummy, TForm3::kQz, TForm3::kDummy, TForm3::kR0});
    drv::Click(dialog->OkButton);
    EXPECT_TRUE(Messages().empty());
    ASSERT_EQ(Added(), 1);
    EXPECT_EQ(Last().R0[0], 0.2);
}

TEST_F(AsciiImportTest, ASeparatorThatCanBePartOfANumberIsWarnedAboutAndUsed)
{
    TForm3* dialog = Dialog("1,5,2\n", {TForm3::kQz, TForm3::kR0});
    dialog->CheckBox1->SetChecked(false);
    dialog->Edit2->SetText(",");
    drv::Click(dialog->PreviewButton);
    // "1,5,2" splits into "1", ",5" and ",2"; ",5" is no number.
    drv::Click(dialog->OkButton);
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{
                  "Error: The seperation sign can be a part of a number. If possible, choose "
                  "another sign",
                  "Error converting line 1\n" + dialog->FileName + ": \"1,5,2\"",
                  "The separation sign can be a part of a number. If possible, choose another",
                  "Error converting line 1\n" + dialog->FileName + ": \"1,5,2\""}));
    EXPECT_EQ(Added(), 0);
}

TEST_F(AsciiImportTest, NumbersAreReadWithTheUsersDecimalSeparator)
{
    // Rebuilds the windows with ',' as the decimal separator. Build resets CurrentState and the
    // recorded messages, so setsBefore is taken again.
    TearDownWindows();
    Build({"OmbrixGui"}, ',');
    setsBefore = CurrentState.datasets.Count();
    TForm3* dialog = Dialog("0,01\t2,5E-3\n0,02\t1e-4\n", {TForm3::kQz, TForm3::kR0});
    drv::Click(dialog->PreviewButton);
    // The preview writes numbers in the user's notation: 2,5E-3 is shown as "0,0025".
    EXPECT_EQ(dialog->StringGrid1->Cells(1, 1), "0,0025");
    drv::Click(dialog->OkButton);
    ASSERT_EQ(Added(), 1);
    EXPECT_EQ(Last().qz[1], 0.02);
    EXPECT_EQ(Last().R0[0], 2.5e-3);
    // A number no separator makes readable is still refused.
    TForm3* bad = Dialog("0,01\t2,5,1\n", {TForm3::kQz, TForm3::kR0}, 0, "bad.dat");
    drv::Click(bad->OkButton);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Error converting line 1\n" + bad->FileName +
                                                    ": \"0,01\t2,5,1\""}));
    EXPECT_EQ(Added(), 1);
}

// Under a comma-decimal desktop locale (taken at start-up as the application takes it), a file
// written with decimal points reads as every file does; the window's own boxes keep the comma.
TEST_F(AsciiImportTest, UnderACommaLocaleAFileWrittenWithDecimalPointsIsRead)
{
    // The windows are rebuilt while the comma locale object is alive, taking the process locale's
    // separator as the application does at start-up.
    TearDownWindows();
    CommaDecimalLocale comma;
    Build({"OmbrixGui"}, DecimalSeparatorOfProcessLocale());
    ASSERT_EQ(DecimalSeparator(), ',');
    setsBefore = CurrentState.datasets.Count();
    TForm3* dialog = Dialog("# qz R\n0.01\t2.5E-3\n0.02\t1e-4\n0.035\t-1.25e-5\n",
                            {TForm3::kQz, TForm3::kR0}, 1, "points.dat");
    drv::Click(dialog->PreviewButton);
    // Points in the file are read, but the preview shows the numbers with the locale's comma.
    EXPECT_EQ(dialog->StringGrid1->Cells(0, 1), "0,01");
    EXPECT_EQ(dialog->StringGrid1->Cells(1, 1), "0,0025");
    EXPECT_EQ(dialog->StringGrid1->Cells(0, 3), "0,035");
    drv::Click(dialog->OkButton);
    EXPECT_TRUE(Messages().empty());
    ASSERT_EQ(Added(), 1);
    EXPECT_EQ(Last().qz.Count(), 3);
    EXPECT_EQ(Last().qz[0], 0.01);
    EXPECT_EQ(Last().qz[2], 0.035);
    EXPECT_EQ(Last().R0[0], 2.5e-3);
    EXPECT_EQ(Last().R0[2], -1.25e-5);
    // A number with a point in a box of the window is not read there: the boxes keep the
    // desktop's notation.
    double value = 0;
    // The window's boxes, read through TryStrToFloat, accept the comma and refuse the point.
    EXPECT_FALSE(TryStrToFloat("0.5", value));
    EXPECT_TRUE(TryStrToFloat("0,5", value));
    EXPECT_EQ(value, 0.5);
    // Closes the windows while the comma locale object still exists. The fixture's TearDown then
    // finds no application and only resets the globals once more.
    TearDownWindows();
}

// Guard: under a comma-decimal desktop locale a file written with decimal commas, its columns
// parted by blanks or by TABs, reads as before.
TEST_F(AsciiImportTest, UnderACommaLocaleAFileWithDecimalCommasIsRead)
{
    TearDownWindows();
    CommaDecimalLocale comma;
    Build({"OmbrixGui"}, DecimalSeparatorOfProcessLocale());
    ASSERT_EQ(DecimalSeparator(), ',');
    setsBefore = CurrentState.datasets.Count();
    for (char separator : {' ', '\t'}) {
        SCOPED_TRACE(separator == ' ' ? "blank" : "TAB");
        const std::string sep(1, separator);
        // Under a blank separator the columns are aligned with three blanks, which count as one
        // separator; under TAB a single TAB parts them. The trailing "ok" field and the CR LF
        // endings are ignored.
        const std::string aligned = separator == ' ' ? "   " : sep;
        TForm3* dialog = Dialog("0,014" + aligned + "9,7e-3" + sep + "ok\r\n0,02" + aligned +
                                    "-1,25E-5" + sep + "ok\r\n",
                                {TForm3::kQz, TForm3::kR0});
        UseSeparator(dialog, separator);
        drv::Click(dialog->PreviewButton);
        EXPECT_EQ(dialog->StringGrid1->Cells(0, 1), "0,014");
        // "9,7e-3" is shown re-formatted as "0,0097".
        EXPECT_EQ(dialog->StringGrid1->Cells(1, 1), "0,0097");
        drv::Click(dialog->OkButton);
        EXPECT_TRUE(Messages().empty());
    }
    // One set for each separator, read back by position after setsBefore.
    ASSERT_EQ(Added(), 2);
    for (int i = 0; i < 2; ++i) {
        const CDataSet& set = CurrentState.datasets[setsBefore + i];
        ASSERT_EQ(set.qz.Count(), 2);
        EXPECT_EQ(set.qz[0], 0.014);
        EXPECT_EQ(set.R0[0], 9.7e-3);
        EXPECT_EQ(set.qz[1], 0.02);
        EXPECT_EQ(set.R0[1], -1.25e-5);
    }
    TearDownWindows();
}

TEST_F(AsciiImportTest, ShowCountsTheLinesOrReportsAMissingFile)
{
    // Seven lines without a final line feed give six line feeds, so the label shows "Lines: 6".
    TForm3* dialog = Dialog(Table(7, false), {});
    EXPECT_EQ(dialog->FileInfoLabel->Caption(), "Lines: 6");
    // A dialog with no file name shows a note in its label but reports no message.
    auto* unnamed = new TForm3(form);
    unnamed->Show();
    EXPECT_EQ(unnamed->FileInfoLabel->Caption(), "No file specified");
    EXPECT_TRUE(Messages().empty());
    auto* missing = new TForm3(form);
    missing->FileName = (folder / "missing.dat").string();
    // Showing a dialog with a missing file reports once at Show. Preview and OK below each report
    // again, giving three messages in all.
    missing->Show();
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Error: Cannot open File"}));
    drv::ChooseListItem(missing->ListBox1, TForm3::kQz);
    drv::Click(missing->AddButton);
    drv::Click(missing->PreviewButton);
    drv::Click(missing->OkButton);
    EXPECT_EQ(Messages().size(), 3u);
    EXPECT_EQ(Messages().back(), "Error: Cannot open File");
    EXPECT_EQ(Added(), 0);
}

TEST_F(AsciiImportTest, AHeaderCountThatIsNoIntegerEndsWithTheConversionError)
{
    // A header count that is no integer ends the import with a recorded exception rather than a
    // message.
    TForm3* dialog = Dialog(Table(3), {TForm3::kQz});
    dialog->Edit1->SetText("two");
    drv::Click(dialog->OkButton);
    EXPECT_EQ(dialogs->Texts(RecordingDialogService::Kind::Exception).size(), 1u);
    EXPECT_EQ(Added(), 0);
}

TEST_F(AsciiImportTest, TheColumnListIsEditedWithItsButtons)
{
    TForm3* dialog = Dialog(Table(3), {});
    // The left list offers seven quantities, and each item carries its code.
    EXPECT_EQ(
        Items(dialog->ListBox1->Items()),
        (std::vector<std::string>{"dummy", "Qz (needed)", "R0", "R+", "R-", "Asym ", "energy"}));
    Choose(dialog, {TForm3::kQz, TForm3::kR0, TForm3::kEnergy});
    ASSERT_EQ(Chosen(dialog), (std::vector<std::string>{"Qz (needed)", "R0", "energy"}));
    TListBox* right = dialog->ListBox2;
    // Up moves the selected entry one place and the selection follows it. Up at the top, or Down
    // at the bottom, changes nothing.
    right->SetItemIndex(2);
    drv::Click(dialog->UpButton);
    EXPECT_EQ(Chosen(dialog), (std::vector<std::string>{"Qz (needed)", "energy", "R0"}));
    EXPECT_EQ(right->ItemIndex(), 1);
    drv::Click(dialog->UpButton);
    drv::Click(dialog->UpButton); // at the top: nothing
    EXPECT_EQ(Chosen(dialog), (std::vector<std::string>{"energy", "Qz (needed)", "R0"}));
    EXPECT_EQ(right->ItemIndex(), 0);
    right->SetItemIndex(1);
    drv::Click(dialog->DownButton);
    drv::Click(dialog->DownButton); // at the bottom: nothing
    EXPECT_EQ(Chosen(dialog), (std::vector<std::string>{"energy", "R0", "Qz (needed)"}));
    // The entries keep their codes through the moves: the file's first field is the energy.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(right->Items()->Objects(i),
                  (std::vector<int>{TForm3::kEnergy, TForm3::kR0, TForm3::kQz})[i]);
    right->SetItemIndex(1);
    // Delete removes the selected entry of the chosen list.
    drv::Click(dialog->DeleteButton);
    EXPECT_EQ(Chosen(dialog), (std::vector<std::string>{"energy", "Qz (needed)"}));
    // "Tab" switches the separator edit off and on.
    EXPECT_FALSE(dialog->Edit2->Enabled());
    drv::Click(dialog->CheckBox1);
    EXPECT_TRUE(dialog->Edit2->Enabled());
    drv::Click(dialog->CheckBox1);
    EXPECT_FALSE(dialog->Edit2->Enabled());
    // Cancel hides the dialog and imports nothing.
    drv::Click(dialog->CancelButton);
    EXPECT_FALSE(dialog->Visible());
    EXPECT_EQ(Added(), 0);
}

TEST_F(AsciiImportTest, LoadDatasetGivesTheDialogTheWindowsEnergyAndTheActiveSetsScales)
{
    // Added as set 1 and made active, so the dialog should take its multiplicator and translator.
    CDataSet measured;
    measured.title = CString("measured");
    measured.energy = 640.0;
    measured.multiplicator = 4.0;
    measured.translator = 2e-8;
    CurrentState.datasets.Add(measured);
    CurrentState.activedatasetindex = 1;
    // The energy comes from the window's energy edit, and the resolution from the simulation
    // frame's second edit.
    form->EnergyFrame->Edit1->SetText("700");
    form->SimulationFrame->Edit2->SetText("0.005");
    // Collects every TForm3 the main form owns, so the test can count the dialogs that "Load
    // Dataset" opened.
    auto dialogsOf = [this] {
        std::vector<TForm3*> found;
        for (int i = 0; i < form->ComponentCount(); ++i)
            if (auto* d = dynamic_cast<TForm3*>(form->Components(i)))
                found.push_back(d);
        return found;
    };
    const std::string file = folder.Write("scan.txt", Table(4));
    // Queues the file as the answer to the next file request.
    dialogs->QueueFile(file);
    ASSERT_TRUE(drv::ChooseMenuItem(form, "Load Dataset"));
    ASSERT_EQ(dialogsOf().size(), 1u);
    TForm3* first = dialogsOf()[0];
    EXPECT_EQ(dialogs->fileRequests.back().filter, "All Files (*.*)|*.*");
    EXPECT_EQ(first->FileName, file);
    EXPECT_TRUE(first->Visible());
    EXPECT_EQ(first->FileInfoLabel->Caption(), "Lines: 4");
    // Compared with a tolerance because the energy comes from the energy edit.
    EXPECT_NEAR(first->Energy, 700.0, 1e-10);
    EXPECT_EQ(first->Resolution, 0.005);
    EXPECT_EQ(first->Multiplicator, 4.0);
    EXPECT_EQ(first->Translator, 2e-8);
    EXPECT_EQ(first->DataSets, &CurrentState.datasets);

    // An energy edit that reads no energy: the active set's energy stands in. Each import has a
    // dialog of its own.
    form->EnergyFrame->Edit1->SetText("0");
    dialogs->QueueFile(file);
    ASSERT_TRUE(drv::ChooseMenuItem(form, "Load Dataset"));
    ASSERT_EQ(dialogsOf().size(), 2u);
    EXPECT_EQ(dialogsOf()[1]->Energy, 640.0);

    // A cancelled file choice opens nothing.
    dialogs->QueueCancel();
    ASSERT_TRUE(drv::ChooseMenuItem(form, "Load Dataset"));
    EXPECT_EQ(dialogsOf().size(), 2u);
}

TEST_F(AsciiImportTest, PictureOfTheDialogWithAPreview)
{
    const std::string text = "# qz (1/A)  R  R+  R-\n0.010\t0.92\t0.93\t0.91\n"
                             "0.015\t0.41\t0.42\t0.40\n0.020\t3.1e-2\t3.3e-2\t2.9e-2\n";
    // The header line is skipped and all four chosen columns are shown in the preview.
    TForm3* dialog = Dialog(text, {TForm3::kQz, TForm3::kR0, TForm3::kRp, TForm3::kRm}, 1);
    drv::Click(dialog->PreviewButton);
    // Cell (3, 3) is the R- field of the third data line: "2.9e-2" is shown as "0.029".
    EXPECT_EQ(dialog->StringGrid1->Cells(3, 3), "0.029");
    EXPECT_TRUE(drv::SavePng(dialog, "ascii-import-dialog.png"));
}

} // namespace
