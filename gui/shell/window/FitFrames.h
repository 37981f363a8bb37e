#pragma once
// The frames of the "Fit" tab: what to fit, additional fit parameters, fitting window,
// annealing settings, fit-variable table, start/stop and the evolutionary fit.

#include "gui/shell/toolkit/ExtCtrls.h"
#include "gui/shell/toolkit/Forms.h"
#include "gui/shell/toolkit/Grids.h"
#include "gui/shell/toolkit/StdCtrls.h"

#include <cstdint>

// A new random seed from the calendar time, drawn from the GUI's own generator: seeded by array
// with the time in whole seconds, 1000 outputs discarded, the next one without its top bit. Two
// calls within one second give the same seed. The generator's state is the library's one, so
// this reseeds it for every later user in the GUI as well.
std::uint32_t NewRandomSeed();

// "What to Fit".
class TFrame7 : public tk::TFrame
{
public:
    explicit TFrame7(tk::TComponent* owner);
    tk::TRadioGroup* RadioGroup5;             // fitasymmetry
    tk::TRadioGroup* RadioGroup1;             // fitalgorithm
    tk::TRadioGroup* ErrorfunctionRadioGroup; // fiterrorfunction
    tk::TEdit* QEdit;                         // occamq
};

// "Additional Fit Parameters".
class TFrame2 : public tk::TFrame
{
public:
    explicit TFrame2(tk::TComponent* owner);
    tk::TCheckBox* CheckBox8;  // fitresolution
    tk::TCheckBox* CheckBox4;  // fitmeasmult
    tk::TCheckBox* CheckBox14; // fitdeltaqz
    tk::TButton* AddScriptParameterButton;
    tk::TButton* DeleteScriptParameterButton;
    tk::TLabel* ScriptParameterList;
};

// "Fitting window": the qz range of the fit.
class TFrame16 : public tk::TFrame
{
public:
    explicit TFrame16(tk::TComponent* owner);
    tk::TEdit* Edit10; // fitqzmin
    tk::TEdit* Edit11; // fitqzmax
};

// "Algorithm": the annealing temperature and its step.
class TTFitAllgorithmFrame : public tk::TFrame
{
public:
    explicit TTFitAllgorithmFrame(tk::TComponent* owner);
    tk::TGroupBox* GroupBox1;
    tk::TEdit* Edit7; // fittemp
    tk::TEdit* Edit8; // fitdtemp
};

// "Parameters": the fit-variable table.
class TFrame12 : public tk::TFrame
{
public:
    explicit TFrame12(tk::TComponent* owner);
    tk::TStringGrid* FitVariablesInput;
};

// "Start / Stop" of the fit.
class TFrame19 : public tk::TFrame
{
public:
    explicit TFrame19(tk::TComponent* owner);
    tk::TButton* Button4;  // "Start"
    tk::TButton* Button11; // "Stop"
    tk::TButton* Button22; // "Chi²"
};

// "Evolution": the evolutionary fit's settings.
class TFrame3 : public tk::TFrame
{
public:
    explicit TFrame3(tk::TComponent* owner);
    tk::TEdit* Edit26; // evo_population
    tk::TEdit* Edit27; // evo_elite
    tk::TEdit* Edit28; // evo_parents
    tk::TEdit* Edit29; // evo_range
    tk::TEdit* Edit33; // evo_mixing
    tk::TEdit* Edit31; // evo_probability
    tk::TEdit* Edit30; // evo_random
    tk::TButton* Ge;
    tk::TEdit* Edit32;        // result directory
    tk::TCheckBox* CheckBox7; // evo_takeeliteasparents
    tk::TCheckBox* CheckBox1; // evo_evorestrictfitparameters
    tk::TRadioGroup* RadioGroup8;
    tk::TButton* Button17; // "Start"
    tk::TButton* Button26; // "Stop"

    // "Gen": a new random seed from the calendar time.
    void GeClick(tk::TObject* Sender);
};
