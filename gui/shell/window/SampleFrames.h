#pragma once
// The frames of the "Sample" tab: data sets, adaptive layer segmentation, optical constants,
// magnetisation direction and magnetisation profile.

#include "gui/shell/toolkit/ExtCtrls.h"
#include "gui/shell/toolkit/Forms.h"
#include "gui/shell/toolkit/Grids.h"
#include "gui/shell/toolkit/StdCtrls.h"

// "Dataset": the list of data sets and the editor of one.
class TFrame9 : public tk::TFrame
{
public:
    explicit TFrame9(tk::TComponent* owner);
    tk::TListBox* DataList;
    tk::TValueListEditor* DataListEditor;
    tk::TButton* Button20;     // "Activate"
    tk::TButton* Button21;     // "Delete"
    tk::TButton* AddFitButton; // "Fit"
    tk::TCheckBox* CheckBox5;  // usemeasurementqz
};

// "Adaptive Layer Segmentation".
class TFrame6 : public tk::TFrame
{
public:
    explicit TFrame6(tk::TComponent* owner);
    tk::TGroupBox* GroupBox1;
    tk::TEdit* Edit20;            // minlayerthickness
    tk::TEdit* Edit21;            // maxlayerthickness
    tk::TEdit* Edit22;            // gradientscale
    tk::TRadioGroup* RadioGroup4; // segmentationmodel - 1
    tk::TCheckBox* CheckBox1;     // "Illustrate Segmentation"
    tk::TCheckBox* CheckBox2;     // "with M(z)"
    tk::TButton* ShowProfileButton;
    tk::TButton* Button10; // "Show Magneto-optical profile"
    tk::TButton* Button13; // "To layer list"
};

// "Optical Constants Database".
class TFrame21 : public tk::TFrame
{
public:
    explicit TFrame21(tk::TComponent* owner);
    tk::TRadioGroup* RadioGroup1; // ocautomatic
    tk::TButton* MaterialToElementsButton;
    tk::TButton* DeleteCacheButton;
    tk::TButton* ShowDensityProfilesButton;
    tk::TGroupBox* GroupBox1; // "Element"
    tk::TLabel* ElementLabel;
    tk::TButton* PreviousElementButton; // "<<"
    tk::TButton* NextElementButton;     // ">>"
    tk::TButton* ShowScatteringFactorsButton;
};

// "Magnetization Direction".
class TFrame11 : public tk::TFrame
{
public:
    explicit TFrame11(tk::TComponent* owner);
    tk::TGroupBox* GroupBox1;
    tk::TComboBox* MagnetizationPreset;
    tk::TEdit* Edit23; // maggamma (degrees)
    tk::TEdit* Edit24; // magphi (degrees)

    // Index 0 changes nothing; the others set gamma and phi.
    void MagnetizationPresetChange(tk::TObject* Sender);
};

// "Magnetization profile": the table of the current magnetisation function.
class TFrame8 : public tk::TFrame
{
public:
    explicit TFrame8(tk::TComponent* owner);
    tk::TStringGrid* GaussEingabe;
    tk::TLabel* Label4;             // index of the current function
    tk::TButton* Button8;           // "<<"
    tk::TButton* Button9;           // ">>"
    tk::TButton* Button7;           // "Build spline"
    tk::TCheckBox* CheckBox13;      // "use spline"
    tk::TCheckBox* CheckBox11;      // "Fit", hidden: carries gauss_fit
    tk::TRadioButton* RadioButton1; // gausscoupling true
    tk::TRadioButton* RadioButton2; // gausscoupling false
};
