// The main window's commands that act on the chart alone: "Hold", "Clear", "Scale" and
// File > "Save diagram data".

#include "gui/shell/GuiGlobals.h"
#include "gui/shell/chart/Chart1.h"
#include "gui/shell/window/MainForm.h"

using namespace tk;

// "Hold": curves 0 to 3 are kept as 4 to 7 (drawn in the lighter shades of their colours, with
// their legend names) and the diagram curves are emptied.
void TForm1::Button14Click(TObject*)
{
    if (!Chart)
        return;
    for (int i = 0; i < 4; ++i)
        Chart->CopyCurve(i, i + 4);
    for (int i = 0; i < 4; ++i)
        Chart->ClearCurve(i);
    Chart->Title.clear();
    Chart->Redraw();
}

// "Clear": the held curves go.
void TForm1::Button15Click(TObject*)
{
    if (!Chart)
        return;
    for (int i = 4; i < 8; ++i)
        Chart->ClearCurve(i);
    Chart->Title.clear();
    Chart->Redraw();
}

// "Scale": the ranges from an inverted start widened to every drawable point; y starts just
// above 0 so a log axis can show the result.
void TForm1::Button27Click(TObject*)
{
    if (!Chart)
        return;
    Chart->XMin = 1e10;
    Chart->YMin = 1e10;
    Chart->XMax = -1e10;
    Chart->YMax = 1e-10;
    Chart->AutoScale();
    Chart->Redraw();
}

// "Save diagram data": the curves as a text table under the chosen name.
void TForm1::SpeichereDiagramm1Click(TObject*)
{
    if (!Chart || !SaveDialog2->Execute())
        return;
    Chart->SaveCurvesAsText(SaveDialog2->FileName);
}
