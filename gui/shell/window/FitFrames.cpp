/*
 * Builds the frames of the fit settings the same way, fixing each frame's size and then placing
 * labelled controls with the place:: helpers, several of them from row tables laid out in a loop.
 * The evolution frame TFrame3 also has a "Gen" button: it calls NewRandomSeed and writes the
 * result into the random-seed edit, which is otherwise typed in by hand.
 */
#include "gui/shell/window/FitFrames.h"

#include "engine/fit/MTRand.h"
#include "gui/shell/ControlFactory.h"

#include <cstdint>
#include <ctime>

using namespace tk;

namespace
{

constexpr int kFitFrameWidth = 300;

} // namespace

TFrame7::TFrame7(TComponent* owner) : TFrame(owner, "TFrame7")
{
    SetBounds(0, 0, kFitFrameWidth, 288);
    // Five fit targets in two columns, none selected at first.
    RadioGroup5 = place::RadioGroup(
        this, this, "RadioGroup5", "", 4, 0, 292, 76, 2,
        {"Reflectivity", "Asymmetry", "Dic. Reflectivity", "E-Scan", "Dic. E-Scan"}, -1);
    RadioGroup1 = place::RadioGroup(
        this, this, "RadioGroup1", "Algorithm", 4, 80, 292, 96, 1,
        {"Simplex", "Levenberg && Marquardt", "Simplex with simulated annealing", "Evolution"}, -1);
    ErrorfunctionRadioGroup = place::RadioGroup(
        this, this, "ErrorfunctionRadioGroup", "Errorfunction", 4, 180, 292, 76, 1,
        {"log Chi\xC2\xB2", "log Chi\xC2\xB2 normed (only refl)",
         "log Chi\xC2\xB2 with multiplicator (only refl)"},
        0);
    place::Label(this, this, "Occam's razor parameter Q", 4, 266);
    QEdit = place::Edit(this, this, "QEdit", 196, 262, 96, "0");
}

TFrame2::TFrame2(TComponent* owner) : TFrame(owner, "TFrame2")
{
    SetBounds(0, 0, kFitFrameWidth, 150);
    CheckBox8 = place::CheckBox(this, this, "CheckBox8", "resolution", 4, 4, 280, false);
    CheckBox4 =
        place::CheckBox(this, this, "CheckBox4", "measurement multiplicator", 4, 26, 280, false);
    CheckBox14 =
        place::CheckBox(this, this, "CheckBox14", "qz measurement movement", 4, 48, 280, false);
    AddScriptParameterButton = place::Button(this, this, "AddScriptParameterButton",
                                             "Add Script Parameter", 4, 74, 160, 26);
    DeleteScriptParameterButton =
        place::Button(this, this, "DeleteScriptParameterButton", "Delete ", 170, 74, 80, 26);
    // A label with an empty caption, named ScriptParameterList.
    ScriptParameterList = place::Label(this, this, "", 4, 106, "ScriptParameterList");
}

TFrame16::TFrame16(TComponent* owner) : TFrame(owner, "TFrame16")
{
    SetBounds(0, 0, kFitFrameWidth, 32);
    place::Label(this, this, "qz:", 4, 8);
    Edit10 = place::Edit(this, this, "Edit10", 32, 4, 90, "0");
    place::Label(this, this, "--", 128, 8);
    // Default qz range 0 to 9999.
    Edit11 = place::Edit(this, this, "Edit11", 148, 4, 90, "9999");
    place::Label(this, this, "1/\xC3\x85", 244, 8);
}

TTFitAllgorithmFrame::TTFitAllgorithmFrame(TComponent* owner)
    : TFrame(owner, "TTFitAllgorithmFrame")
{
    SetBounds(0, 0, kFitFrameWidth, 84);
    GroupBox1 =
        place::GroupBox(this, this, "GroupBox1", "Simplex with simulated annealing", 4, 0, 292, 80);
    place::Label(this, GroupBox1, "temperature", 8, 26);
    Edit7 = place::Edit(this, GroupBox1, "Edit7", 210, 22, 74, "1");
    place::Label(this, GroupBox1, "delta temperature per iteration", 8, 52);
    // The default change of temperature per iteration is -0.01 from a start of 1.
    Edit8 = place::Edit(this, GroupBox1, "Edit8", 210, 48, 74, "-0.01");
}

TFrame12::TFrame12(TComponent* owner) : TFrame(owner, "TFrame12")
{
    // The table holds its four columns (85 and three of 70) side by side, so that every header
    // shows whole; the frame grows with it.
    SetBounds(0, 0, kFitFrameWidth + 5, 168);
    FitVariablesInput = new TStringGrid(this);
    FitVariablesInput->SetName("FitVariablesInput");
    FitVariablesInput->SetParent(this);
    FitVariablesInput->SetBounds(4, 0, 301, 164);
    // Four columns and two rows. goEditing is added to the grid's existing options so that the
    // cells can be typed into.
    FitVariablesInput->SetColCount(4);
    FitVariablesInput->SetRowCount(2);
    FitVariablesInput->SetDefaultColWidth(70);
    FitVariablesInput->SetDefaultRowHeight(20);
    FitVariablesInput->SetOptions(FitVariablesInput->Options() | goEditing);
}

TFrame19::TFrame19(TComponent* owner) : TFrame(owner, "TFrame19")
{
    SetBounds(0, 0, kFitFrameWidth, 40);
    Button4 = place::Button(this, this, "Button4", "Start", 4, 4, 90, 30);
    Button11 = place::Button(this, this, "Button11", "Stop", 100, 4, 90, 30);
    // The frame starts with "Stop" disabled.
    Button11->SetEnabled(false);
    Button22 = place::Button(this, this, "Button22", "Chi\xC2\xB2", 196, 4, 90, 30);
}

TFrame3::TFrame3(TComponent* owner) : TFrame(owner, "TFrame3")
{
    SetBounds(0, 0, kFitFrameWidth, 356);
    struct Row {
        TEdit** edit;
        const char* name;
        const char* label;
        const char* text;
        const char* hint;
        // Rows with percent set get a "%" label to the right of their edit.
        bool percent;
    };
    const Row rows[] = {
        {&Edit26, "Edit26", "Population", "50", "The total number of the population", false},
        {&Edit27, "Edit27", "Elite", "10",
         "The population with the best fitness is inserted unchanged in the new pool", true},
        {&Edit28, "Edit28", "Parents", "40",
         "The parents for the new population are taken only  of the top x% of the current "
         "population",
         true},
        {&Edit29, "Edit29", "Range", "10",
         "the \"strength\" of the mutation in x% of the current fit variable value", true},
        {&Edit33, "Edit33", "mixing", "33",
         "Probability that the average of the fit variables from the parents are taken", true},
        {&Edit31, "Edit31", "Mutation rate", "25", "probability that a variable is mutating", true},
        {&Edit30, "Edit30", "random seed", "100", "", false},
        {&Edit32, "Edit32", "Directory", "evo", "", false},
    };
    // Eight rows from 4 in steps of 26 leave top at 212 for the controls below.
    int top = 4;
    for (const Row& r : rows) {
        place::Label(this, this, r.label, 4, top + 4);
        *r.edit = place::Edit(this, this, r.name, 110, top, 100, r.text);
        (*r.edit)->SetHint(r.hint);
        if (r.percent)
            place::Label(this, this, "%", 214, top + 4);
        top += 26;
    }
    // Set beside the random-seed row (Edit30, the seventh row, top 160) and 2 pixels higher, so
    // that it lines up with the edit.
    Ge = place::Button(this, this, "Ge", "Gen", 216, Edit30->Top() - 2, 60, 25);
    Ge->OnClick = [this](TObject* s) { GeClick(s); };

    CheckBox7 =
        place::CheckBox(this, this, "CheckBox7", "Take Elite as Parents", 4, top + 2, 280, false);
    CheckBox1 = place::CheckBox(this, this, "CheckBox1", "Restrict fit parameters", 4, top + 24,
                                280, false);
    CheckBox1->SetHint("Use boundary values for the fit parameters at every iterations.");
    RadioGroup8 = place::RadioGroup(this, this, "RadioGroup8", "Draw", 4, top + 48, 292, 60, 1,
                                    {"Best Fit", "Fitness (Max, Min, Average)"}, 0);
    Button17 = place::Button(this, this, "Button17", "Start", 4, top + 114, 90, 30);
    Button26 = place::Button(this, this, "Button26", "Stop", 100, top + 114, 90, 30);
}

std::uint32_t NewRandomSeed()
{
    // Seeded with the current time in whole seconds, so two clicks within the same second give the
    // same seed.
    MTRand_int32 generator;
    const auto key = static_cast<std::uint32_t>(std::time(nullptr));
    generator.SeedByArray(&key, 1);
    // The first 1000 outputs after seeding are thrown away.
    for (int i = 0; i < 1000; ++i)
        generator.NextInt32();
    // The top bit is masked off, so the result lies in 0 to 2147483647 and also fits a signed
    // 32-bit int.
    return generator.NextInt32() & 0x7FFFFFFFu;
}

void TFrame3::GeClick(TObject*)
{
    // Written as decimal text.
    Edit30->SetText(std::to_string(NewRandomSeed()));
}
