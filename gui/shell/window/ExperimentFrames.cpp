/*
 * Builds the frames of the "Experiment" tab by laying out labelled controls at fixed pixel
 * positions with the place:: helpers, each constructor first sizing its frame and then creating
 * children parented to it under the names passed in. Several frames describe their rows in a local
 * table and place them in a loop, so every row gets the same label, edit and unit columns. The
 * polarisation frame also wires its own events: choosing a combo item writes a preset beam into
 * that beam's four edits through ApplyPreset, and the "Norm" buttons and the circular presets
 * rescale the four numbers to unit norm through Normalise. Both helpers work on a Beam, the four
 * edit pointers of one beam, so beam 1 and beam 2 share one code path.
 */
#include "gui/shell/window/ExperimentFrames.h"

#include "gui/shell/ControlFactory.h"
#include "gui/shell/toolkit/Dialogs.h"
#include "gui/shell/toolkit/SysUtils.h"

#include <cmath>

using namespace tk;

namespace
{

// Common width of the frames; TFrame14 is 8 pixels wider than this.
constexpr int kFrameWidth = 300;
// "1/Å": the unit of qz.
constexpr const char* kInverseAngstrom = "1/\xC3\x85";

} // namespace

TFrame15::TFrame15(TComponent* owner) : TFrame(owner, "TFrame15")
{
    SetBounds(0, 0, kFrameWidth, 96);
    // One column with energy at index 0, preselected; the header names this choice as the unit in
    // which Edit1 is read.
    RadioGroup1 = place::RadioGroup(this, this, "RadioGroup1", "", 4, 0, 130, 60, 1,
                                    {"Energy (eV)", "Lambda (A)"}, 0);
    Edit1 = place::Edit(this, this, "Edit1", 144, 20, 110, "");
    Edit1->SetHint("energy of the X-rays in electron volts");
    place::Label(this, this, "qz max", 4, 72);
    Edit4 = place::Edit(this, this, "Edit4", 144, 68, 110, "0.25");
    place::Label(this, this, kInverseAngstrom, 260, 72);
}

TFrame13::TFrame13(TComponent* owner) : TFrame(owner, "TFrame13")
{
    SetBounds(0, 0, kFrameWidth, 84);
    // Each row carries the address of the member pointer it fills, so the loop below assigns
    // Edit15, Edit16 and Edit18 through *r.edit.
    struct Row {
        TEdit** edit;
        const char* name;
        const char* label;
        const char* unit;
        const char* text;
        const char* hint;
    };
    const Row rows[] = {
        {&Edit15, "Edit15", "E-min", "eV", "300", "starting energy in eV for the calculation"},
        {&Edit16, "Edit16", "E-max", "eV", "30000", "end energy in electron volts"},
        {&Edit18, "Edit18", "qz", kInverseAngstrom, "0.1",
         "momentum transfer in z-direction in 1/Angstrom"},
    };
    // Rows sit 26 pixels apart from 4, so the qz row starts at 56. Labels and units are 4 pixels
    // lower so that they line up with the text inside the edits.
    int top = 4;
    for (const Row& r : rows) {
        TLabel* label = place::Label(this, this, r.label, 4, top + 4);
        label->SetHint(r.hint);
        *r.edit = place::Edit(this, this, r.name, 80, top, 110, r.text);
        (*r.edit)->SetHint(r.hint);
        place::Label(this, this, r.unit, 196, top + 4);
        top += 26;
    }
}

TMapFrame2::TMapFrame2(TComponent* owner) : TFrame(owner, "TMapFrame2")
{
    SetBounds(0, 0, kFrameWidth, 218);
    struct Row {
        TEdit** edit;
        const char* name;
        const char* label;
        const char* text;
    };
    const Row rows[] = {
        {&Edit1, "Edit1", "Energy minimum", "800"},    {&Edit2, "Edit2", "Energy maximum", "900"},
        {&Edit3, "Edit3", "Qz minimum", "1e-2"},       {&Edit4, "Edit4", "Qz maximum", "3e-1"},
        {&Edit5, "Edit5", "Energy resolution", "200"}, {&Edit6, "Edit6", "Qz resolution", "200"},
    };
    // After the six rows top is 4 + 6 * 26 = 160, so the check box goes to 162 and the button to
    // 186, inside the frame's height of 218.
    int top = 4;
    for (const Row& r : rows) {
        place::Label(this, this, r.label, 4, top + 4);
        *r.edit = place::Edit(this, this, r.name, 150, top, 110, r.text);
        top += 26;
    }
    CheckBox1 = place::CheckBox(this, this, "CheckBox1", "Static energy", 4, top + 2, 200, false);
    Button1 = place::Button(this, this, "Button1", "Calculate && Save", 4, top + 26, 160, 30);
}

TFrame17::TFrame17(TComponent* owner) : TFrame(owner, "TFrame17")
{
    SetBounds(0, 0, kFrameWidth, 292);
    place::Label(this, this, "number of points", 4, 8);
    EditNumberOfPoints = place::Edit(this, this, "EditNumberOfPoints", 170, 4, 100, "300");
    place::Label(this, this, "epsilon", 4, 34);
    EditEpsilon = place::Edit(this, this, "EditEpsilon", 170, 30, 100, "5e-5");

    GroupBox1 = place::GroupBox(this, this, "GroupBox1", "Angular resolution", 4, 58, 292, 100);
    const char* resolutionHint =
        "defines the resolution of the experiment (typically 0.0001 for hard X-ray)";
    place::Label(this, GroupBox1, "FWHM of qz", 8, 26)->SetHint(resolutionHint);
    Edit2 = place::Edit(this, GroupBox1, "Edit2", 166, 22, 100, "");
    Edit2->SetHint(resolutionHint);
    place::Label(this, GroupBox1, "number of points ", 8, 52);
    // Read-only: the kernel's sample count is shown here, not typed in.
    Edit3 = place::Edit(this, GroupBox1, "Edit3", 166, 48, 100, "9");
    Edit3->SetReadOnly(true);
    CheckBox9 =
        place::CheckBox(this, GroupBox1, "CheckBox9", "fast convolution ", 8, 76, 260, true);

    GroupBox2 = place::GroupBox(this, this, "GroupBox2", "post modifications", 4, 164, 292, 124);
    CheckBox1 = place::CheckBox(this, GroupBox2, "CheckBox1", "Multiply Intensity by qz^4", 8, 24,
                                276, false);
    CheckBox2 = place::CheckBox(this, GroupBox2, "CheckBox2",
                                "divide Intensity by (cos(2*th))^2 if pi light", 8, 46, 276, false);
    const char* averagingHint = "smoothing the simulated curve by using a weighted average";
    place::Label(this, GroupBox2, "Averaging", 8, 78)->SetHint(averagingHint);
    Edit6 = place::Edit(this, GroupBox2, "Edit6", 166, 74, 100, "0");
    Edit6->SetHint(averagingHint);
}

TFrame5::TFrame5(TComponent* owner) : TFrame(owner, "TFrame5")
{
    SetBounds(0, 0, kFrameWidth, 244);
    // Builds one beam group and hands the new controls back through the reference parameters. Edit
    // names are the prefix plus the field, so the prefix "ray1" gives "ray1sigmare" and so on. The
    // combo starts at item 0, "preset", which leaves the edits as they are.
    auto beam = [this](const char* caption, const char* group, int top, const char* combo,
                       const char* norm, const char* prefix, TComboBox*& comboBox,
                       TButton*& normButton, TEdit*& sre, TEdit*& sim, TEdit*& pre, TEdit*& pim) {
        TGroupBox* g = place::GroupBox(this, this, group, caption, 4, top, 292, 116);
        comboBox = place::ComboBox(this, g, combo, 8, 22, 150,
                                   {"preset", "sigma", "pi", "left circular", "right circular"}, 0);
        normButton = place::Button(this, g, norm, "Norm", 200, 20, 80, 25);
        place::Label(this, g, "real", 70, 50);
        place::Label(this, g, "imaginary", 180, 50);
        place::Label(this, g, "sigma", 8, 70);
        place::Label(this, g, "pi", 8, 94);
        const std::string p = prefix;
        sre = place::Edit(this, g, p + "sigmare", 60, 66, 106, "1");
        sim = place::Edit(this, g, p + "sigmaim", 172, 66, 106, "0");
        pre = place::Edit(this, g, p + "pire", 60, 90, 106, "0");
        pim = place::Edit(this, g, p + "piim", 172, 90, 106, "0");
        return g;
    };
    // Each group is 116 high, so beam 2 at 122 leaves a 6 pixel gap. Beam 1's button is named
    // "Norm", beam 2's "ray2Norm".
    GroupBox1 = beam("Incoming Beam 1", "GroupBox1", 0, "Ray1ComboBox", "Norm", "ray1",
                     Ray1ComboBox, Norm, ray1sigmare, ray1sigmaim, ray1pire, ray1piim);
    GroupBox2 = beam("Incoming Beam 2 ", "GroupBox2", 122, "Ray2ComboBox", "ray2Norm", "ray2",
                     Ray2ComboBox, ray2Norm, ray2sigmare, ray2sigmaim, ray2pire, ray2piim);
    // Each combo and button calls its handler on this frame, which then acts on its own beam.
    Ray1ComboBox->OnChange = [this](TObject* s) { Ray1ComboBoxChange(s); };
    Ray2ComboBox->OnChange = [this](TObject* s) { Ray2ComboBoxChange(s); };
    Norm->OnClick = [this](TObject* s) { NormClick(s); };
    ray2Norm->OnClick = [this](TObject* s) { ray2NormClick(s); };
}

// The preset row matches the combo item. Row 0 holds null pointers that are never read, because
// indices outside 1 to 4 (item 0, or -1 with nothing selected) return before any edit is written.
// Left circular sets sigma re 1 and pi im 1, which normalising turns into about 0.7071 each.
void TFrame5::ApplyPreset(const Beam& beam, int index)
{
    // sigma re, sigma im, pi re, pi im; the circular beams are normalised afterwards.
    static const char* const presets[5][4] = {
        {nullptr, nullptr, nullptr, nullptr},
        {"1", "0", "0", "0"},
        {"0", "0", "1", "0"},
        {"1", "0", "0", "1"},
        {"1", "0", "0", "-1"},
    };
    if (index < 1 || index > 4)
        return;
    beam.sigmaRe->SetText(presets[index][0]);
    beam.sigmaIm->SetText(presets[index][1]);
    beam.piRe->SetText(presets[index][2]);
    beam.piIm->SetText(presets[index][3]);
    if (index >= 3)
        Normalise(beam);
}

// All four edits are read before any is written, so a single unreadable field leaves the whole
// beam unchanged.
void TFrame5::Normalise(const Beam& beam)
{
    TEdit* const edits[4] = {beam.sigmaRe, beam.sigmaIm, beam.piRe, beam.piIm};
    double v[4];
    for (int i = 0; i < 4; ++i)
        if (!TryStrToFloat(edits[i]->Text(), v[i])) {
            ShowMessage("Error: Polarisation parameters incorrect");
            return;
        }
    // Euclidean norm of the four parts. For example 3, 0, 4, 0 gives n = 5 and becomes 0.6, 0,
    // 0.8, 0.
    const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
    // A beam of four zeros (or one whose norm overflows) has no direction to keep: refused
    // like an unreadable number instead of writing NaN or zeros.
    if (!(n > 0.0) || !std::isfinite(n)) {
        ShowMessage("Error: Polarisation parameters incorrect");
        return;
    }
    for (int i = 0; i < 4; ++i)
        edits[i]->SetText(FloatToStr(v[i] / n));
}

void TFrame5::Ray1ComboBoxChange(TObject*)
{
    // The combo's item index goes through unchanged; ApplyPreset filters out the indices that have
    // no preset.
    ApplyPreset(Beam1(), Ray1ComboBox->ItemIndex());
}

void TFrame5::Ray2ComboBoxChange(TObject*)
{
    ApplyPreset(Beam2(), Ray2ComboBox->ItemIndex());
}

void TFrame5::NormClick(TObject*)
{
    Normalise(Beam1());
}

void TFrame5::ray2NormClick(TObject*)
{
    Normalise(Beam2());
}

TFrame14::TFrame14(TComponent* owner) : TFrame(owner, "TFrame14")
{
    // Wider than the other frames: the title of the scattering-type group needs the room.
    SetBounds(0, 0, kFrameWidth + 8, 484);
    // Starts with no item selected (-1); the items sit in two columns.
    RadioGroup2 = place::RadioGroup(this, this, "RadioGroup2", "x-Axis", 4, 0, 292, 46, 2,
                                    {"qz", "alpha [\xC2\xB0]"}, -1);
    RadioGroup2->SetHint("chooses the representation of the x-axis, in degrees or in q_z");
    RadioGroup6 =
        place::RadioGroup(this, this, "RadioGroup6", "algorithm", 4, 50, 292, 80, 1,
                          {"Parratt", "Full matrix formalism", "Zak matrix formalism"}, -1);
    RadioGroup6->SetHint("Parratt: choose the Parratt algorithm for calculation of the "
                         "reflectivity from the sample (fast but less accurate)\n"
                         "Zak formalism: choose the magneto-optical description based on "
                         "matrices for the calculation (slow but exact).");
    // Its title is longer than the frame's other groups are wide.
    RadioGroup1 = place::RadioGroup(this, this, "RadioGroup1",
                                    "Scattering Type (experimental, matrix algorithms)", 2, 134,
                                    306, 46, 2, {"Reflection", "Transmission"}, 0);
    RadioGroup3 = place::RadioGroup(this, this, "RadioGroup3", "roughness calculation", 4, 184, 292,
                                    62, 1, {"Nevot && Croce", "layer segmentation"}, 0);
    RadioGroup3->SetHint("Roughness by Nevot&Croce: accounts for roughness using the method "
                         "proposed by Nevot & Croce\n"
                         "layer segmentation: uses adaptive layer segmentation, i.e. "
                         "multi-slicing to account for roughness");
    // "double" at index 1 is preselected.
    RadioGroup7 = place::RadioGroup(this, this, "RadioGroup7", "Precision", 4, 250, 292, 96, 1,
                                    {"float", "double", "long double", "60 Digits"}, 1);
    MagnetizationRadioGroup = place::RadioGroup(
        this, this, "MagnetizationRadioGroup", "magneto-optics", 4, 350, 292, 80, 1,
        {"no magnetization", "add magnetization", "magnetization with mag. profile"}, 0);
    // Created with an empty caption.
    StartWebserver = place::Button(this, this, "StartWebserver", "", 4, 436, 292, 44);
}

TFrame20::TFrame20(TComponent* owner) : TFrame(owner, "TFrame20")
{
    SetBounds(0, 0, kFrameWidth, 160);
    // Created directly rather than through place::, with this frame as owner and parent. Word wrap
    // is off and both scroll bars are on, so long debug lines scroll sideways instead of breaking.
    Memo1 = new TMemo(this);
    Memo1->SetName("Memo1");
    Memo1->SetParent(this);
    Memo1->SetBounds(4, 0, 292, 156);
    Memo1->SetScrollBars(ssBoth);
    Memo1->SetWordWrap(false);
}
