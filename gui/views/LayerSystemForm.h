#pragma once
// The "LayerSystem" window: the layer stack as coloured bands labelled with their optical-constant
// names and complex kz, the electric field at one qz drawn over it, an info text, a trace of the
// reflectivity against qz over the window's life, and the export of the picture as layers.svg.

#include "engine/model/StateHandler.h"
#include "gui/shell/toolkit/ExtCtrls.h"
#include "gui/shell/toolkit/Forms.h"
#include "gui/shell/toolkit/Image.h"
#include "gui/shell/toolkit/StdCtrls.h"

#include <string>

class TLayerSystem : public tk::TForm
{
public:
    // Built hidden with an empty state; the main window creates the one instance.
    explicit TLayerSystem(tk::TComponent* owner);

    tk::TImage* Image1;
    tk::TRadioGroup* RadioGroup1;
    tk::TLabel* Label2;
    tk::TScrollBar* ScrollBar1;
    tk::TLabel* q;
    tk::TScrollBar* ScrollBar2;
    tk::TLabel* Label1;
    tk::TScrollBar* ScrollBar3;
    tk::TLabel* Label3;
    tk::TButton* Button1;

    // qz := Position / Max (1/Angstrom), then redraw.
    void ScrollBar1Change(tk::TObject* Sender);
    // phase := Position / Max * 2 pi, then redraw.
    void ScrollBar2Change(tk::TObject* Sender);
    // amplitude := Position / Max * 1000, then redraw.
    void ScrollBar3Change(tk::TObject* Sender);
    void RadioGroup1Click(tk::TObject* Sender);
    void FormResize(tk::TObject* Sender);
    // The next drawing also writes "layers.svg" into the current directory; it is done at once.
    void Button1Click(tk::TObject* Sender);

    // The window's own copy of the state given last.
    CStateHandler state;
    double qz = 0.1;        // 1/Angstrom
    double phase = 0.0;     // radians, added to both waves
    double amplitude = 1.0; // horizontal scale of the field curve
    // The reflectivity last computed in each qz cell trunc(qz * 199); 1.0 means not set.
    double rtrace[200];
    // The SVG file the next drawing writes; empty for none.
    std::string svgfile;

private:
    void Redraw();
};

// Copies `s` into the window (nothing when it is the window's own state) and draws the bands,
// their labels, the field curve, the info text, the trace and the cross; writes `svgfile` when
// it is set and clears it. A state without layers draws and writes nothing.
void DrawLayerSystem(TLayerSystem* window, const CStateHandler& s);
