#pragma once
// TPForm1, the chart's "Properties" dialog: ranges, tick intervals and log flags of both axes,
// the ten colours (background, border, pen colours 1 to 8) and "show points". It is shown
// without blocking the main window, writes back only on "Ok" and is hidden, never destroyed,
// while the program runs.

#include "gui/shell/toolkit/Dialogs.h"
#include "gui/shell/toolkit/ExtCtrls.h"
#include "gui/shell/toolkit/Forms.h"
#include "gui/shell/toolkit/Image.h"
#include "gui/shell/toolkit/StdCtrls.h"

#include <array>

class TChart1;

class TPForm1 : public tk::TForm
{
public:
    static constexpr int SwatchCount = 10;

    explicit TPForm1(tk::TComponent* owner);
    ~TPForm1() override;

    // The values being edited: background, border, pen colours 1 to 8 (the chart's PenColors
    // 0 to 7).
    std::array<tk::TColor, SwatchCount> SwatchColors{};
    // The chart "Ok" writes back to.
    TChart1* EditedChart = nullptr;
    int XSteps = 5;
    int YSteps = 5;
    double XMin = 0.0;
    double YMin = 0.0;
    double XMax = 0.0;
    double YMax = 0.0;
    bool LogX = false;
    bool LogY = false;

    tk::TButton* OkButton;
    tk::TButton* CancelButton;
    tk::TGroupBox* GroupBox1;
    tk::TLabel* Label1;
    tk::TEdit* Edit1;
    tk::TLabel* Label2;
    tk::TEdit* Edit2;
    tk::TLabel* Label3;
    tk::TScrollBar* ScrollBar1;
    tk::TCheckBox* CheckBox1;
    tk::TGroupBox* GroupBox2;
    tk::TLabel* Label4;
    tk::TEdit* Edit3;
    tk::TLabel* Label5;
    tk::TEdit* Edit4;
    tk::TLabel* Label6;
    tk::TScrollBar* ScrollBar2;
    tk::TCheckBox* CheckBox2;
    tk::TGroupBox* GroupBox3;
    // Image1 .. Image10 in swatch order.
    std::array<tk::TImage*, SwatchCount> Swatches{};
    std::array<tk::TLabel*, SwatchCount> SwatchLabels{};
    tk::TCheckBox* sho;
    tk::TColorDialog* ColorDialog1;

    void FormShow(tk::TObject* Sender);
    void OkButtonClick(tk::TObject* Sender);
    void CancelButtonClick(tk::TObject* Sender);
    // Swatches 1 to 6 open their picker on a double click, 7 to 10 on a click.
    void Image1DblClick(tk::TObject*) { PickColor(0); }
    void Image2DblClick(tk::TObject*) { PickColor(1); }
    void Image3DblClick(tk::TObject*) { PickColor(2); }
    void Image4DblClick(tk::TObject*) { PickColor(3); }
    void Image5DblClick(tk::TObject*) { PickColor(4); }
    void Image6DblClick(tk::TObject*) { PickColor(5); }
    void Image7Click(tk::TObject*) { PickColor(6); }
    void Image8Click(tk::TObject*) { PickColor(7); }
    void Image9Click(tk::TObject*) { PickColor(8); }
    void Image10Click(tk::TObject*) { PickColor(9); }

private:
    // The picker on one swatch's colour; a confirmed choice changes that swatch only.
    void PickColor(int swatch);
    void FillSwatch(int swatch);
};

// The dialog, created once at start-up.
extern TPForm1* PForm1;
