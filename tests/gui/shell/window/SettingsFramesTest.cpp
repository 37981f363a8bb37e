// The settings frames: names, captions, items, start values and hints as the window shows them,
// and their small handlers (seed, presets, norm).

#include "tests/gui/shell/MainWindowFixture.h"

#include "gui/views/LayerSystemForm.h"

#include "engine/fit/MTRand.h"
#include "tests/support/CaseNames.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QPainter>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

using namespace tk;

namespace
{

std::string Text(const std::string& path)
{
    auto* edit = driver::FindAs<TEdit>(path);
    EXPECT_NE(edit, nullptr) << path;
    return edit ? edit->Text() : std::string("<missing>");
}

// The window shown with every box of its three tabs open, as a user who opened them all sees it.
void ShowWithEveryBoxOpen(TForm1* form)
{
    form->Show();
    for (TFrame4* container :
         {form->ExperimentContainer, form->SampleContainer, form->FitContainer})
        for (TPanel* header : container->Headers)
            container->BoxHeaderClick(header);
    driver::ProcessEvents();
}

// Captions measured in the window's own fonts at the window's size, with their boxes open (the
// box's scroll bar showing): a radio group's title and items, the key column of the data-set
// editor and the header of the fit-variable table show every character inside what holds them,
// and that inside what the user sees of the window.
TEST_F(MainWindowTest, CaptionsShowWholeInTheirControls)
{
    ShowWithEveryBoxOpen(form);
    ASSERT_EQ(form->ClientWidth(), 853);
    // A part of a widget (in its coordinates) lies across inside the widget and inside every
    // widget around it up to the window: nothing clips it at the left or right (a scroll area's
    // viewport being what the user sees of its content). Up and down the boxes scroll.
    const auto expectSeen = [](QWidget* widget, QRect part) {
        EXPECT_TRUE(part.left() >= 0 && part.right() < widget->width());
        for (QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget()) {
            QWidget* clip = w->parentWidget();
            part.translate(w->pos());
            EXPECT_TRUE(part.left() >= 0 && part.right() < clip->width())
                << "in " << clip->metaObject()->className() << " " << clip->width()
                << " wide: from " << part.left() << " to " << part.right();
        }
    };
    const auto expectWholeGroup = [&](TRadioGroup* group) {
        auto* box = qobject_cast<QGroupBox*>(group->Widget());
        ASSERT_NE(box, nullptr);
        SCOPED_TRACE(box->title().toStdString());
        // The title: the style's label rectangle holds the text and lies inside the box.
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.lineWidth = 1;
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                         QStyle::SC_GroupBoxLabel, box);
        EXPECT_GE(label.width(), QFontMetrics(box->font()).horizontalAdvance(box->title()));
        EXPECT_TRUE(box->rect().contains(label));
        expectSeen(box, box->rect());
        // Each item: indicator, spacing and text inside its button and clear of the next
        // column's buttons; the button inside the box.
        for (int i = 0; i < group->Items()->Count(); ++i) {
            QRadioButton* b = group->Button(i);
            SCOPED_TRACE(b->text().toStdString());
            QStyleOptionButton look;
            look.initFrom(b);
            const int needed =
                b->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, &look, b) +
                b->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, &look, b) +
                QFontMetrics(b->font()).horizontalAdvance(b->text());
            EXPECT_GE(b->width(), needed);
            EXPECT_TRUE(box->rect().contains(b->geometry()));
            for (int j = 0; j < group->Items()->Count(); ++j) {
                QRadioButton* other = group->Button(j);
                if (other->y() == b->y() && other->x() > b->x()) {
                    EXPECT_LE(b->x() + needed, other->x()) << other->text().toStdString();
                }
            }
        }
    };
    expectWholeGroup(form->RadioGroup1);
    expectWholeGroup(form->SettingsFrame->RadioGroup1);

    // A grid's cell: the text inside its column, the cell inside what is seen of the grid.
    const auto expectWholeCell = [&](TStringGrid* grid, int col, int row) {
        SCOPED_TRACE(grid->Cells(col, row));
        EXPECT_EQ(driver::ShownCellText(grid, col, row), grid->Cells(col, row));
        const TRect cell = grid->CellRect(col, row);
        ASSERT_GT(cell.Width(), 0);
        auto* area = qobject_cast<QAbstractScrollArea*>(grid->Widget());
        ASSERT_NE(area, nullptr);
        expectSeen(area->viewport(), QRect(cell.Left, cell.Top, cell.Width(), cell.Height()));
    };
    TValueListEditor* editor = form->DatasetFrame->DataListEditor;
    for (const char* key : {" qz-translation", " polarization 1", " polarization 2"})
        expectWholeCell(editor, 0, editor->FindRow(key));
    TStringGrid* fitTable = form->FitVariablesFrame->FitVariablesInput;
    for (int col = 0; col < 4; ++col)
        expectWholeCell(fitTable, col, 0);
}

// Every radio group of the windows, its boxes open: the items lie inside the frame as the
// window's style draws it, the first below the frame's top line and below the caption, the last
// above the bottom line, each below the one before it in its column.
TEST_F(MainWindowTest, RadioItemsLieInsideTheirGroupsFrameBelowTheCaption)
{
    ShowWithEveryBoxOpen(form);
    std::vector<TRadioGroup*> groups;
    for (QWidget* window : QApplication::topLevelWidgets())
        for (QGroupBox* box : window->findChildren<QGroupBox*>())
            if (auto* group = dynamic_cast<TRadioGroup*>(box))
                groups.push_back(group);
    // The main window's own, the settings frames' and the layer window's.
    EXPECT_GE(groups.size(), 15u);
    ASSERT_NE(LayerSystem, nullptr);
    EXPECT_NE(std::find(groups.begin(), groups.end(), LayerSystem->RadioGroup1), groups.end());
    for (TRadioGroup* group : groups) {
        auto* box = static_cast<QGroupBox*>(group->Widget());
        SCOPED_TRACE(group->Name() + " \"" + box->title().toStdString() + "\"");
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.lineWidth = 1;
        option.subControls = QStyle::SC_GroupBoxFrame;
        if (!box->title().isEmpty())
            option.subControls |= QStyle::SC_GroupBoxLabel;
        const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                         QStyle::SC_GroupBoxLabel, box);
        // The frame as the style draws it, alone on white: its top and bottom lines are the
        // first and last rows drawn on a column right of the caption.
        QImage drawn(box->size(), QImage::Format_RGB32);
        drawn.fill(Qt::white);
        {
            QPainter painter(&drawn);
            box->style()->drawComplexControl(QStyle::CC_GroupBox, &option, &painter, box);
        }
        const int x = box->width() - 12;
        int topLine = -1, bottomLine = -1;
        for (int y = 0; y < drawn.height(); ++y) {
            if (drawn.pixel(x, y) == QColor(Qt::white).rgb())
                continue;
            if (topLine < 0)
                topLine = y;
            bottomLine = y;
        }
        ASSERT_GE(topLine, 0);
        ASSERT_GT(bottomLine, topLine);
        const int n = group->Items()->Count();
        ASSERT_GT(n, 0);
        const int rows = (n + group->Columns() - 1) / group->Columns();
        for (int i = 0; i < n; ++i) {
            const QRect item = group->Button(i)->geometry();
            SCOPED_TRACE(group->Items()->Strings(i));
            if (i % rows == 0) {
                EXPECT_GT(item.top(), topLine);
                if (!box->title().isEmpty()) {
                    EXPECT_GT(item.top(), label.bottom());
                }
            } else {
                EXPECT_GT(item.top(), group->Button(i - 1)->geometry().bottom());
            }
            EXPECT_LT(item.bottom(), bottomLine);
        }
    }
}

TEST_F(MainWindowTest, EditsStartWithTheirStoredTextsAndHints)
{
    struct Case {
        const char* path;
        const char* text;
        const char* hint;
    };
    const Case cases[] = {
        {"TFrame7.QEdit", "0", ""},
        {"TFrame16.Edit10", "0", ""},
        {"TFrame16.Edit11", "9999", ""},
        {"TTFitAllgorithmFrame.Edit7", "1", ""},
        {"TFrame3.Edit26", "50", "The total number of the population"},
        {"TFrame3.Edit27", "10",
         "The population with the best fitness is inserted unchanged in the new pool"},
        {"TFrame3.Edit28", "40",
         "The parents for the new population are taken only  of the top x% of the current "
         "population"},
        {"TFrame3.Edit29", "10",
         "the \"strength\" of the mutation in x% of the current fit variable value"},
        {"TFrame3.Edit33", "33",
         "Probability that the average of the fit variables from the parents are taken"},
        {"TFrame3.Edit31", "25", "probability that a variable is mutating"},
        {"TFrame3.Edit32", "evo", ""},
        // Start-up activates data set 0 (1000 eV, resolution 0, beam 1 sigma, beam 2 pi): the
        // energy, resolution and polarisation edits show its values, not the stored texts.
        {"TFrame15.Edit1", "1000", "energy of the X-rays in electron volts"},
        {"TFrame13.Edit15", "300", "starting energy in eV for the calculation"},
        {"TFrame13.Edit16", "30000", "end energy in electron volts"},
        {"TMapFrame2.Edit1", "800", ""},
        {"TMapFrame2.Edit2", "900", ""},
        {"TMapFrame2.Edit3", "1e-2", ""},
        {"TMapFrame2.Edit4", "3e-1", ""},
        {"TMapFrame2.Edit5", "200", ""},
        {"TMapFrame2.Edit6", "200", ""},
        {"TFrame17.EditNumberOfPoints", "300", ""},
        {"TFrame17.EditEpsilon", "5e-5", ""},
        {"TFrame17.Edit2", "0",
         "defines the resolution of the experiment (typically 0.0001 for hard X-ray)"},
        {"TFrame17.Edit3", "9", ""},
        {"TFrame17.Edit6", "0", "smoothing the simulated curve by using a weighted average"},
        {"TFrame5.ray1sigmare", "1", ""},
        {"TFrame5.ray1sigmaim", "0", ""},
        {"TFrame5.ray1pire", "0", ""},
        {"TFrame5.ray1piim", "0", ""},
        {"TFrame5.ray2sigmare", "0", ""},
        {"TFrame5.ray2sigmaim", "0", ""},
        {"TFrame5.ray2pire", "1", ""},
        {"TFrame5.ray2piim", "0", ""},
        {"TFrame6.Edit20", "2", ""},
        {"TFrame6.Edit21", "3", ""},
        {"TFrame6.Edit22", "1", ""},
        {"TFrame11.Edit23", "90", ""},
        {"TFrame11.Edit24", "90", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto* edit = driver::FindAs<TEdit>(c.path);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->Text(), c.text);
        EXPECT_EQ(edit->Hint(), c.hint);
    }
    EXPECT_TRUE(driver::FindAs<TEdit>("TFrame17.Edit3")->ReadOnly());
}

TEST_F(MainWindowTest, RadioGroupsAndListsHoldTheirItemsAndStartIndexes)
{
    struct Case {
        const char* path;
        const char* caption;
        std::vector<std::string> items;
        int index;
    };
    const std::vector<Case> groups = {
        {"TFrame7.RadioGroup5",
         "",
         {"Reflectivity", "Asymmetry", "Dic. Reflectivity", "E-Scan", "Dic. E-Scan"},
         -1},
        {"TFrame7.RadioGroup1",
         "Algorithm",
         {"Simplex", "Levenberg && Marquardt", "Simplex with simulated annealing", "Evolution"},
         -1},
        {"TFrame7.ErrorfunctionRadioGroup",
         "Errorfunction",
         {"log Chi\xC2\xB2", "log Chi\xC2\xB2 normed (only refl)",
          "log Chi\xC2\xB2 with multiplicator (only refl)"},
         0},
        {"TFrame3.RadioGroup8", "Draw", {"Best Fit", "Fitness (Max, Min, Average)"}, 0},
        {"TFrame15.RadioGroup1", "", {"Energy (eV)", "Lambda (A)"}, 0},
        {"TFrame14.RadioGroup2", "x-Axis", {"qz", "alpha [\xC2\xB0]"}, -1},
        {"TFrame14.RadioGroup6",
         "algorithm",
         {"Parratt", "Full matrix formalism", "Zak matrix formalism"},
         -1},
        {"TFrame14.RadioGroup1",
         "Scattering Type (experimental, matrix algorithms)",
         {"Reflection", "Transmission"},
         0},
        {"TFrame14.RadioGroup3",
         "roughness calculation",
         {"Nevot && Croce", "layer segmentation"},
         0},
        {"TFrame14.RadioGroup7", "Precision", {"float", "double", "long double", "60 Digits"}, 1},
        {"TFrame14.MagnetizationRadioGroup",
         "magneto-optics",
         {"no magnetization", "add magnetization", "magnetization with mag. profile"},
         0},
        {"TFrame6.RadioGroup4", "model", {"global", "local"}, -1},
        {"TFrame21.RadioGroup1",
         "Optical constant presets",
         {"don't load", "from delta-beta database (.db files)",
          "from element database (.cff files)"},
         0},
        {"Form1.RadioGroup1", "Mode", {"Monochromatic", "Dichroic", "Asymmetry", "Sensitivity"}, 0},
    };
    for (const Case& c : groups) {
        SCOPED_TRACE(c.path);
        auto* group = driver::FindAs<TRadioGroup>(c.path);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->Caption(), c.caption);
        EXPECT_EQ(Items(group->Items()), c.items);
        EXPECT_EQ(group->ItemIndex(), c.index);
    }
    EXPECT_EQ(driver::FindAs<TRadioGroup>("TFrame7.RadioGroup5")->Columns(), 2);
    EXPECT_EQ(driver::FindAs<TRadioGroup>("TFrame14.RadioGroup2")->Columns(), 2);
    EXPECT_EQ(driver::FindAs<TRadioGroup>("TFrame14.RadioGroup1")->Columns(), 2);
    EXPECT_EQ(form->RadioGroup1->Columns(), 2);
    EXPECT_EQ(driver::FindAs<TRadioGroup>("TFrame14.RadioGroup3")->Hint(),
              "Roughness by Nevot&Croce: accounts for roughness using the method proposed by "
              "Nevot & Croce\nlayer segmentation: uses adaptive layer segmentation, i.e. "
              "multi-slicing to account for roughness");
    EXPECT_EQ(driver::FindAs<TRadioGroup>("TFrame14.RadioGroup6")->Hint(),
              "Parratt: choose the Parratt algorithm for calculation of the reflectivity from "
              "the sample (fast but less accurate)\nZak formalism: choose the magneto-optical "
              "description based on matrices for the calculation (slow but exact).");

    const std::vector<Case> lists = {
        {"TFrame5.Ray1ComboBox",
         "",
         {"preset", "sigma", "pi", "left circular", "right circular"},
         0},
        {"TFrame5.Ray2ComboBox",
         "",
         {"preset", "sigma", "pi", "left circular", "right circular"},
         0},
        {"TFrame11.MagnetizationPreset",
         "",
         {"preset", "in-plane parallel to y", "in-plane parallel to x", "out-of-plane"},
         0},
    };
    for (const Case& c : lists) {
        SCOPED_TRACE(c.path);
        auto* list = driver::FindAs<TComboBox>(c.path);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(Items(list->Items()), c.items);
        EXPECT_EQ(list->ItemIndex(), c.index);
    }
}

TEST_F(MainWindowTest, CheckBoxesButtonsAndLabelsCarryTheirCaptions)
{
    struct Box {
        const char* path;
        const char* caption;
        bool checked;
    };
    const Box boxes[] = {
        {"TFrame2.CheckBox8", "resolution", false},
        {"TFrame2.CheckBox4", "measurement multiplicator", false},
        {"TFrame2.CheckBox14", "qz measurement movement", false},
        {"TFrame3.CheckBox7", "Take Elite as Parents", false},
        {"TFrame3.CheckBox1", "Restrict fit parameters", false},
        {"TMapFrame2.CheckBox1", "Static energy", false},
        {"TFrame17.CheckBox9", "fast convolution ", true},
        {"TFrame17.CheckBox1", "Multiply Intensity by qz^4", false},
        {"TFrame17.CheckBox2", "divide Intensity by (cos(2*th))^2 if pi light", false},
        {"TFrame9.CheckBox5", "use measurement x-range for simulation", false},
        {"TFrame6.CheckBox1", "Illustrate Segmentation", true},
        {"TFrame6.CheckBox2", "with M(z)", true},
        {"TFrame8.CheckBox13", "use spline", false},
        {"TFrame8.CheckBox11", "Fit", false},
    };
    for (const Box& b : boxes) {
        SCOPED_TRACE(b.path);
        auto* box = driver::FindAs<TCheckBox>(b.path);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->Caption(), b.caption);
        EXPECT_EQ(box->Checked(), b.checked);
    }
    EXPECT_EQ(driver::FindAs<TCheckBox>("TFrame3.CheckBox1")->Hint(),
              "Use boundary values for the fit parameters at every iterations.");
    EXPECT_EQ(driver::FindAs<TCheckBox>("TFrame9.CheckBox5")->Hint(),
              "if unchecked paramters in register experiment are taken");
    // The hidden "Fit" box of the magnetisation profile only carries a flag.
    EXPECT_FALSE(driver::FindAs<TCheckBox>("TFrame8.CheckBox11")->Visible());
    EXPECT_FALSE(driver::FindAs<TCheckBox>("TFrame8.CheckBox11")->Enabled());
    EXPECT_FALSE(driver::FindAs<TRadioButton>("TFrame8.RadioButton1")->Checked());
    EXPECT_TRUE(driver::FindAs<TRadioButton>("TFrame8.RadioButton2")->Checked());
    EXPECT_EQ(driver::FindAs<TRadioButton>("TFrame8.RadioButton2")->Caption(),
              "* (1+M1(z)) * (1+M2(z)) * ...");

    struct Button {
        const char* path;
        const char* caption;
        bool enabled;
    };
    const Button buttons[] = {
        {"TFrame19.Button4", "Start", true},
        {"TFrame19.Button11", "Stop", false},
        {"TFrame19.Button22", "Chi\xC2\xB2", true},
        {"TFrame3.Ge", "Gen", true},
        {"TFrame3.Button17", "Start", true},
        {"TFrame3.Button26", "Stop", true},
        {"TFrame2.AddScriptParameterButton", "Add Script Parameter", true},
        {"TFrame2.DeleteScriptParameterButton", "Delete ", true},
        {"TMapFrame2.Button1", "Calculate && Save", true},
        {"TFrame5.Norm", "Norm", true},
        {"TFrame5.ray2Norm", "Norm", true},
        {"TFrame9.Button20", "Activate", true},
        {"TFrame9.Button21", "Delete", true},
        {"TFrame9.AddFitButton", "Fit", true},
        {"TFrame6.ShowProfileButton", "Show Optical Profile", true},
        {"TFrame6.Button10", "Show Magneto-optical profile", true},
        {"TFrame6.Button13", "To layer list", true},
        {"TFrame8.Button7", "Build spline", true},
        {"TFrame8.Button8", "<<", true},
        {"TFrame8.Button9", ">>", true},
        {"TFrame14.StartWebserver", "Start webserver with current state http://127.0.0.1:8080/",
         true},
        {"Form1.Button14", "Hold", true},
        {"Form1.Button15", "Clear", true},
        {"Form1.Button27", "Scale", true},
        {"Form1.Button3", "Reflectivity", true},
        {"Form1.Button24", "Energy Scan", true},
    };
    for (const Button& b : buttons) {
        SCOPED_TRACE(b.path);
        auto* button = driver::FindAs<TButton>(b.path);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->Caption(), b.caption);
        EXPECT_EQ(button->Enabled(), b.enabled);
    }
    EXPECT_TRUE(form->SettingsFrame->StartWebserver->WordWrap());
    EXPECT_EQ(form->OpticalConstantsFrame->ElementLabel->Caption(), "--");
    EXPECT_EQ(form->FitParametersFrame->ScriptParameterList->Caption(), "");
}

TEST_F(MainWindowTest, TheDataSetEditorListsItsKeysWithTheirLeadingBlanks)
{
    TValueListEditor* editor = form->DatasetFrame->DataListEditor;
    const std::vector<std::string> keys = {" Title",          " Energy",         " Resolution",
                                           " Multiplicator",  " Translation",    " qz-translation",
                                           " polarization 1", " polarization 2", " Type",
                                           " File",           " Datapoints"};
    ASSERT_EQ(editor->KeyCount(), static_cast<int>(keys.size()));
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(editor->Keys(static_cast<int>(i) + 1), keys[i]);
    // The key column is 84 wide, or wider where a key needs more room to show whole.
    EXPECT_GE(editor->ColWidths(0), 84);
    EXPECT_EQ(editor->ColWidths(0), std::max(84, editor->ColumnTextWidth(0)));
    EXPECT_EQ(editor->ColWidths(1), 175);
}

// The seed is the generator's output after seeding with the calendar time and discarding 1000
// outputs, top bit cleared; the click happens within [before, after].
std::uint32_t SeedAt(std::time_t t)
{
    MTRand_int32 generator;
    const auto key = static_cast<std::uint32_t>(t);
    generator.SeedByArray(&key, 1);
    for (int i = 0; i < 1000; ++i)
        generator.NextInt32();
    return generator.NextInt32() & 0x7FFFFFFFu;
}

TEST_F(MainWindowTest, GenWritesADecimalSeedBelowTwoToThe31FromTheCalendarTime)
{
    const std::string start = form->EvolutionFrame->Edit30->Text();
    ASSERT_FALSE(start.empty());
    EXPECT_EQ(start.find_first_not_of("0123456789"), std::string::npos) << start;
    EXPECT_LT(std::stoull(start), 1ull << 31);

    const std::time_t before = std::time(nullptr);
    driver::Click(form->EvolutionFrame->Ge);
    const std::time_t after = std::time(nullptr);
    const std::string text = form->EvolutionFrame->Edit30->Text();
    ASSERT_EQ(text.find_first_not_of("0123456789"), std::string::npos) << text;
    const unsigned long long seed = std::stoull(text);
    EXPECT_LT(seed, 1ull << 31);
    EXPECT_TRUE(seed == SeedAt(before) || seed == SeedAt(after)) << seed;
}

class MainWindowSeparatorTest : public MainWindowFixture, public ::testing::TestWithParam<char>
{
protected:
    void SetUp() override { Build({"OmbrixGui"}, GetParam()); }
    void TearDown() override { TearDownWindows(); }
    // The text with the test's decimal separator in place of the point.
    std::string Local(std::string text) const
    {
        for (char& c : text)
            if (c == '.')
                c = GetParam();
        return text;
    }
};

TEST_P(MainWindowSeparatorTest, StartValuesAreWrittenWithTheUsersSeparator)
{
    EXPECT_EQ(Text("TTFitAllgorithmFrame.Edit8"), Local("-0.01"));
    EXPECT_EQ(Text("TFrame13.Edit18"), Local("0.1"));
    EXPECT_EQ(Text("TFrame15.Edit4"), Local("0.25"));
}

TEST_P(MainWindowSeparatorTest, PolarisationPresetsSetTheFourNumbers)
{
    struct Case {
        int index;
        std::vector<std::string> values; // sigma re, sigma im, pi re, pi im
    };
    const std::string r = "0.707106781186547"; // 1 / sqrt(2) in 15 significant digits
    const Case cases[] = {
        {3, {r, "0", "0", r}},
        {1, {"1", "0", "0", "0"}},
        {4, {r, "0", "0", "-" + r}},
        {2, {"0", "0", "1", "0"}},
        // "preset" after another preset changes nothing.
        {0, {"0", "0", "1", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        for (const char* beam : {"ray1", "ray2"}) {
            const std::string b = beam;
            driver::ChooseComboItem(driver::FindAs<TComboBox>(b == "ray1" ? "TFrame5.Ray1ComboBox"
                                                                          : "TFrame5.Ray2ComboBox"),
                                    c.index);
            EXPECT_EQ(Text("TFrame5." + b + "sigmare"), Local(c.values[0]));
            EXPECT_EQ(Text("TFrame5." + b + "sigmaim"), Local(c.values[1]));
            EXPECT_EQ(Text("TFrame5." + b + "pire"), Local(c.values[2]));
            EXPECT_EQ(Text("TFrame5." + b + "piim"), Local(c.values[3]));
        }
    }
    EXPECT_TRUE(Messages().empty());
}

TEST_P(MainWindowSeparatorTest, NormDividesByTheNormAndRefusesWhatHasNone)
{
    TFrame5* f = form->PolarizationFrame;
    auto set = [](std::vector<TEdit*> edits, std::vector<std::string> texts) {
        for (std::size_t i = 0; i < edits.size(); ++i)
            edits[i]->SetText(texts[i]);
    };
    auto get = [](std::vector<TEdit*> edits) {
        std::vector<std::string> texts;
        for (TEdit* e : edits)
            texts.push_back(e->Text());
        return texts;
    };
    const std::vector<TEdit*> beam2 = {f->ray2sigmare, f->ray2sigmaim, f->ray2pire, f->ray2piim};
    // 3, 4, 0, 0 has the norm 5.
    set(beam2, {"3", "-4", Local("0.0"), "0"});
    driver::Click(f->ray2Norm);
    EXPECT_EQ(get(beam2), (std::vector<std::string>{Local("0.6"), Local("-0.8"), "0", "0"}));
    EXPECT_TRUE(Messages().empty());

    struct Refused {
        std::vector<std::string> texts;
    };
    const Refused refused[] = {
        {{"0", "0", "0", "0"}},
        {{"abc", "0", "1", "0"}},
        {{"1", "0", Local("1.5.2"), "0"}},
        {{"1e200", "1e200", "0", "0"}}, // the squares overflow: no finite norm
    };
    for (const Refused& c : refused) {
        set(beam2, c.texts);
        dialogs->entries.clear();
        driver::Click(f->ray2Norm);
        EXPECT_EQ(Messages(),
                  (std::vector<std::string>{"Error: Polarisation parameters incorrect"}));
        EXPECT_EQ(get(beam2), c.texts);
    }
    // Beam 1's button acts on beam 1 only.
    set(beam2, {"3", "0", "0", "0"});
    set({f->ray1sigmare, f->ray1sigmaim, f->ray1pire, f->ray1piim}, {"0", "2", "0", "0"});
    dialogs->entries.clear();
    driver::Click(f->Norm);
    EXPECT_EQ(f->ray1sigmaim->Text(), "1");
    EXPECT_EQ(f->ray2sigmare->Text(), "3");
}

INSTANTIATE_TEST_SUITE_P(BothSeparators, MainWindowSeparatorTest, ::testing::Values('.', ','),
                         SeparatorCaseName());

TEST_F(MainWindowTest, MagnetisationPresetsSetGammaAndPhi)
{
    struct Case {
        int index;
        const char* gamma;
        const char* phi;
    };
    const Case cases[] = {
        {3, "0", "0"}, {0, "0", "0"}, {2, "0", "90"}, {1, "90", "90"}, {3, "0", "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        driver::ChooseComboItem(form->MagnetizationDirectionFrame->MagnetizationPreset, c.index);
        EXPECT_EQ(form->MagnetizationDirectionFrame->Edit23->Text(), c.gamma);
        EXPECT_EQ(form->MagnetizationDirectionFrame->Edit24->Text(), c.phi);
    }
}

} // namespace
