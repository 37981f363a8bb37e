#pragma once
// The frames of the "Experiment" tab: energy, energy scan, map, simulation parameters,
// polarisation, miscellaneous settings and the debug memo.

#include "gui/shell/toolkit/ExtCtrls.h"
#include "gui/shell/toolkit/Forms.h"
#include "gui/shell/toolkit/StdCtrls.h"

// "Const. Energy Settings".
class TFrame15 : public tk::TFrame
{
public:
    explicit TFrame15(tk::TComponent* owner);
    tk::TRadioGroup* RadioGroup1; // unit of Edit1: energy (eV) or wavelength (A)
    tk::TEdit* Edit1;             // lambda, from an energy or a wavelength
    tk::TEdit* Edit4;             // qzmax
};

// "Energy Scan Settings (Const qz.)".
class TFrame13 : public tk::TFrame
{
public:
    explicit TFrame13(tk::TComponent* owner);
    tk::TEdit* Edit15; // engscanmin
    tk::TEdit* Edit16; // engscanmax
    tk::TEdit* Edit18; // engscanqz
};

// "Map Calculations".
class TMapFrame2 : public tk::TFrame
{
public:
    explicit TMapFrame2(tk::TComponent* owner);
    tk::TEdit* Edit1;         // min1 (eV)
    tk::TEdit* Edit2;         // max1 (eV)
    tk::TEdit* Edit3;         // min2 (qz)
    tk::TEdit* Edit4;         // max2 (qz)
    tk::TEdit* Edit5;         // n1
    tk::TEdit* Edit6;         // n2
    tk::TCheckBox* CheckBox1; // staticenergy
    tk::TButton* Button1;     // "Calculate && Save"
};

// "Simulation Parameters".
class TFrame17 : public tk::TFrame
{
public:
    explicit TFrame17(tk::TComponent* owner);
    tk::TEdit* EditNumberOfPoints; // numberofpoints
    tk::TEdit* EditEpsilon;        // epsilon
    tk::TGroupBox* GroupBox1;      // "Angular resolution"
    tk::TEdit* Edit2;              // resolution
    tk::TEdit* Edit3;              // samples of the resolution kernel (display only)
    tk::TCheckBox* CheckBox9;      // fastresolution
    tk::TGroupBox* GroupBox2;      // "post modifications"
    tk::TCheckBox* CheckBox1;      // multiplyqz4
    tk::TCheckBox* CheckBox2;      // dividecos2theta
    tk::TEdit* Edit6;              // averaging
};

// "Polarization": the two incoming beams.
class TFrame5 : public tk::TFrame
{
public:
    explicit TFrame5(tk::TComponent* owner);
    tk::TGroupBox* GroupBox1; // "Incoming Beam 1"
    tk::TGroupBox* GroupBox2; // "Incoming Beam 2 "
    tk::TComboBox* Ray1ComboBox;
    tk::TComboBox* Ray2ComboBox;
    tk::TButton* Norm;
    tk::TButton* ray2Norm;
    tk::TEdit* ray1sigmare;
    tk::TEdit* ray1sigmaim;
    tk::TEdit* ray1pire;
    tk::TEdit* ray1piim;
    tk::TEdit* ray2sigmare;
    tk::TEdit* ray2sigmaim;
    tk::TEdit* ray2pire;
    tk::TEdit* ray2piim;

    // Presets: index 0 changes nothing; the circular ones are normalised.
    void Ray1ComboBoxChange(tk::TObject* Sender);
    void Ray2ComboBoxChange(tk::TObject* Sender);
    // Divides the beam's four numbers by their norm.
    void NormClick(tk::TObject* Sender);
    void ray2NormClick(tk::TObject* Sender);

private:
    struct Beam {
        tk::TEdit* sigmaRe;
        tk::TEdit* sigmaIm;
        tk::TEdit* piRe;
        tk::TEdit* piIm;
    };
    Beam Beam1() const { return {ray1sigmare, ray1sigmaim, ray1pire, ray1piim}; }
    Beam Beam2() const { return {ray2sigmare, ray2sigmaim, ray2pire, ray2piim}; }
    static void ApplyPreset(const Beam& beam, int index);
    static void Normalise(const Beam& beam);
};

// "Miscellaneous Settings".
class TFrame14 : public tk::TFrame
{
public:
    explicit TFrame14(tk::TComponent* owner);
    tk::TRadioGroup* RadioGroup2;             // showangle
    tk::TRadioGroup* RadioGroup6;             // algorithm
    tk::TRadioGroup* RadioGroup1;             // scattering
    tk::TRadioGroup* RadioGroup3;             // layersegmentationmode
    tk::TRadioGroup* RadioGroup7;             // precision
    tk::TRadioGroup* MagnetizationRadioGroup; // magnetizationmode
    tk::TButton* StartWebserver;
};

// "Debug Window".
class TFrame20 : public tk::TFrame
{
public:
    explicit TFrame20(tk::TComponent* owner);
    tk::TMemo* Memo1;
};
