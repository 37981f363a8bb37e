/*
 * Builds the fixed-pixel layouts of five frames: each constructor sizes its frame, creates its
 * child controls, and stores them in public fields that other code reads and wires. TFrame11 is
 * the only frame that handles an event itself: choosing a magnetisation preset fills its gamma and
 * phi edits. Every frame is kSampleFrameWidth wide, and the vertical positions in each constructor
 * are chained by hand, so moving one control means shifting the ones below it.
 */
#include "gui/shell/window/SampleFrames.h"

#include "gui/shell/ControlFactory.h"

#include <algorithm>

using namespace tk;

namespace
{

// Most children sit at x 4 and are 292 wide, which leaves 4 pixels on each side (4 + 292 + 4 =
// 300).
constexpr int kSampleFrameWidth = 300;

} // namespace

TFrame9::TFrame9(TComponent* owner) : TFrame(owner, "TFrame9")
{
    SetBounds(0, 0, kSampleFrameWidth, 380);
    DataList = new TListBox(this);
    DataList->SetName("DataList");
    DataList->SetParent(this);
    // The list ends at y 84 and the editor starts at 88. The editor ends at 322, the buttons start
    // at 326, and the check box starts at 358, all inside the frame's 380.
    DataList->SetBounds(4, 0, 292, 84);

    DataListEditor = new TValueListEditor(this);
    DataListEditor->SetName("DataListEditor");
    DataListEditor->SetParent(this);
    DataListEditor->SetBounds(4, 88, 292, 234);
    DataListEditor->SetDefaultRowHeight(19);
    // The keys go in before column 0 is sized, because ColumnTextWidth(0) measures the text
    // already in that column. The leading space belongs to each key as inserted.
    for (const char* key :
         {" Title", " Energy", " Resolution", " Multiplicator", " Translation", " qz-translation",
          " polarization 1", " polarization 2", " Type", " File", " Datapoints"})
        DataListEditor->InsertRow(key, "");
    // The key column as wide as its longest key needs, at least 84.
    DataListEditor->SetColWidths(0, std::max(84, DataListEditor->ColumnTextWidth(0)));
    DataListEditor->SetColWidths(1, 175);

    // Three 90-pixel buttons at x 4, 100 and 196 leave 6-pixel gaps, and the last one ends at 286.
    Button20 = place::Button(this, this, "Button20", "Activate", 4, 326, 90, 26);
    Button21 = place::Button(this, this, "Button21", "Delete", 100, 326, 90, 26);
    AddFitButton = place::Button(this, this, "AddFitButton", "Fit", 196, 326, 90, 26);
    CheckBox5 = place::CheckBox(this, this, "CheckBox5", "use measurement x-range for simulation",
                                4, 358, 292, false);
    CheckBox5->SetHint("if unchecked paramters in register experiment are taken");
}

TFrame6::TFrame6(TComponent* owner) : TFrame(owner, "TFrame6")
{
    SetBounds(0, 0, kSampleFrameWidth, 284);
    GroupBox1 =
        place::GroupBox(this, this, "GroupBox1", "Adaptive layer segmentation", 4, 0, 292, 280);
    // edit points at the field to fill, so the loop below can store each new edit straight into
    // Edit20, Edit21 or Edit22.
    struct Row {
        TEdit** edit;
        const char* name;
        const char* label;
        const char* unit;
        const char* text;
    };
    const Row rows[] = {
        {&Edit20, "Edit20", "minimal layer thickness", "A", "2"},
        {&Edit21, "Edit21", "maximal layer thickness", "A", "3"},
        {&Edit22, "Edit22", "gradient scale", "", "1"},
    };
    // Rows start 22 pixels into the group box and are 26 apart. After the three rows, top is 100,
    // so the remaining controls run down to 240 + 28 = 268, inside the box's 280.
    int top = 22;
    for (const Row& r : rows) {
        // The label sits 4 pixels lower than its edit so the two texts line up.
        place::Label(this, GroupBox1, r.label, 8, top + 4);
        *r.edit = place::Edit(this, GroupBox1, r.name, 176, top, 80, r.text);
        // Only rows with a non-empty unit get a unit label, so gradient scale has none.
        if (*r.unit)
            place::Label(this, GroupBox1, r.unit, 262, top + 4);
        top += 26;
    }
    RadioGroup4 = place::RadioGroup(this, GroupBox1, "RadioGroup4", "model", 8, top, 276, 46, 2,
                                    {"global", "local"}, -1);
    // PlotSliceProfile reads both boxes. CheckBox1 chooses one flat step per slice over midpoint
    // averages, and CheckBox2 passes 2 instead of 0 to BuildSliceSystem.
    CheckBox1 = place::CheckBox(this, GroupBox1, "CheckBox1", "Illustrate Segmentation", 8,
                                top + 52, 180, true);
    CheckBox2 = place::CheckBox(this, GroupBox1, "CheckBox2", "with M(z)", 190, top + 52, 90, true);
    // ShowProfileClick and Button10Click each make their own button the default and clear the
    // other and Button3, so Enter repeats the last profile shown.
    ShowProfileButton = place::Button(this, GroupBox1, "ShowProfileButton", "Show Optical Profile",
                                      8, top + 76, 276, 28);
    Button10 = place::Button(this, GroupBox1, "Button10", "Show Magneto-optical profile", 8,
                             top + 108, 276, 28);
    Button13 = place::Button(this, GroupBox1, "Button13", "To layer list", 8, top + 140, 276, 28);
}

TFrame21::TFrame21(TComponent* owner) : TFrame(owner, "TFrame21")
{
    SetBounds(0, 0, kSampleFrameWidth, 286);
    // The four buttons below use a 32-pixel pitch (28 high plus a 4-pixel gap): 90, 122, 154. The
    // group box then runs from 188 to 282 in the 286-high frame.
    RadioGroup1 =
        place::RadioGroup(this, this, "RadioGroup1", "Optical constant presets", 4, 0, 292, 84, 1,
                          {"don't load", "from delta-beta database (.db files)",
                           "from element database (.cff files)"},
                          0);
    MaterialToElementsButton = place::Button(this, this, "MaterialToElementsButton",
                                             "Material to Elements", 4, 90, 292, 28);
    DeleteCacheButton = place::Button(this, this, "DeleteCacheButton",
                                      "Delete optical constants cache", 4, 122, 292, 28);
    ShowDensityProfilesButton = place::Button(this, this, "ShowDensityProfilesButton",
                                              "Show Density Profiles", 4, 154, 292, 28);
    GroupBox1 = place::GroupBox(this, this, "GroupBox1", "Element", 4, 188, 292, 94);
    PreviousElementButton =
        place::Button(this, GroupBox1, "PreviousElementButton", "<<", 8, 24, 50, 26);
    ElementLabel = place::Label(this, GroupBox1, "--", 120, 30, "ElementLabel");
    NextElementButton = place::Button(this, GroupBox1, "NextElementButton", ">>", 234, 24, 50, 26);
    ShowScatteringFactorsButton = place::Button(this, GroupBox1, "ShowScatteringFactorsButton",
                                                "Show Scattering Factors f1/f2", 8, 58, 276, 28);
}

TFrame11::TFrame11(TComponent* owner) : TFrame(owner, "TFrame11")
{
    SetBounds(0, 0, kSampleFrameWidth, 116);
    GroupBox1 = place::GroupBox(this, this, "GroupBox1", "Magnetization direction", 4, 0, 292, 112);
    place::Label(this, GroupBox1, "presets", 8, 28);
    // Item 0 only names the list. Items 1 to 3 are the rows of the angle table in
    // MagnetizationPresetChange.
    MagnetizationPreset = place::ComboBox(
        this, GroupBox1, "MagnetizationPreset", 80, 24, 200,
        {"preset", "in-plane parallel to y", "in-plane parallel to x", "out-of-plane"}, 0);
    // MagnetizationPresetChange runs each time the combo's selection changes.
    MagnetizationPreset->OnChange = [this](TObject* s) { MagnetizationPresetChange(s); };
    place::Label(this, GroupBox1, "gamma", 8, 56);
    // The starting gamma and phi of 90 and 90 equal preset 1, "in-plane parallel to y", although
    // the combo shows item 0.
    Edit23 = place::Edit(this, GroupBox1, "Edit23", 80, 52, 90, "90");
    place::Label(this, GroupBox1, "phi", 8, 82);
    Edit24 = place::Edit(this, GroupBox1, "Edit24", 80, 78, 90, "90");
}

void TFrame11::MagnetizationPresetChange(TObject*)
{
    // gamma and phi in degrees for the three directions.
    static const char* const angles[4][2] = {
        {nullptr, nullptr}, {"90", "90"}, {"0", "90"}, {"0", "0"}};
    const int index = MagnetizationPreset->ItemIndex();
    // This check covers no selection (-1), item 0 (whose row holds null pointers) and any index
    // past the table, so the edits keep their text in those cases.
    if (index < 1 || index > 3)
        return;
    Edit23->SetText(angles[index][0]);
    Edit24->SetText(angles[index][1]);
}

TFrame8::TFrame8(TComponent* owner) : TFrame(owner, "TFrame8")
{
    SetBounds(0, 0, kSampleFrameWidth, 290);
    GaussEingabe = new TStringGrid(this);
    GaussEingabe->SetName("GaussEingabe");
    GaussEingabe->SetParent(this);
    GaussEingabe->SetBounds(4, 0, 292, 172);
    // Three columns 140, 100 and 20 wide take 260 of the grid's 292 pixels.
    GaussEingabe->SetColCount(3);
    GaussEingabe->SetRowCount(8);
    GaussEingabe->SetDefaultRowHeight(20);
    GaussEingabe->SetColWidths(0, 140);
    GaussEingabe->SetColWidths(1, 100);
    GaussEingabe->SetColWidths(2, 20);
    // goEditing is added to the grid's current options, which keeps the others and makes the cells
    // editable.
    GaussEingabe->SetOptions(GaussEingabe->Options() | goEditing);

    Button8 = place::Button(this, this, "Button8", "<<", 4, 178, 50, 26);
    Label4 = place::Label(this, this, "0", 66, 184, "Label4");
    Button9 = place::Button(this, this, "Button9", ">>", 90, 178, 50, 26);
    Button7 = place::Button(this, this, "Button7", "Build spline", 150, 178, 110, 26);
    CheckBox13 = place::CheckBox(this, this, "CheckBox13", "use spline", 4, 210, 120, false);
    CheckBox11 = place::CheckBox(this, this, "CheckBox11", "Fit", 130, 210, 60, false);
    // The box is disabled and hidden but still created, because its checked state carries
    // gauss_fit.
    CheckBox11->SetEnabled(false);
    CheckBox11->Hide();
    // Of the two coupling choices, RadioButton2 is created checked, so gausscoupling starts false.
    RadioButton1 =
        place::RadioButton(this, this, "RadioButton1", "+ M1(z) + M2(z) + ...", 4, 236, 292, false);
    RadioButton2 = place::RadioButton(this, this, "RadioButton2", "* (1+M1(z)) * (1+M2(z)) * ...",
                                      4, 260, 292, true);
}
