#include "gui/shell/chart/ChartPropertyForm.h"

#include "gui/shell/chart/Chart1.h"
#include "gui/shell/toolkit/SysUtils.h"

#include <algorithm>

using namespace tk;

TPForm1* PForm1 = nullptr;

namespace
{

template <class T> T* Place(T* control, TControl* parent, int left, int top, int width, int height)
{
    control->SetParent(parent);
    control->SetBounds(left, top, width, height);
    return control;
}

TLabel* MakeLabel(TComponent* owner, TControl* parent, const std::string& name,
                  const std::string& caption, int left, int top)
{
    auto* label = Place(new TLabel(owner), parent, left, top, 70, 18);
    label->SetName(name);
    label->SetCaption(caption);
    return label;
}

TEdit* MakeEdit(TComponent* owner, TControl* parent, const std::string& name, int left, int top)
{
    auto* edit = Place(new TEdit(owner), parent, left, top, 130, 24);
    edit->SetName(name);
    return edit;
}

TScrollBar* MakeStepsBar(TComponent* owner, TControl* parent, const std::string& name, int left,
                         int top)
{
    auto* bar = Place(new TScrollBar(owner), parent, left, top, 130, 18);
    bar->SetName(name);
    bar->SetMin(1);
    bar->SetMax(30);
    bar->SetPositionSilent(5);
    bar->SetPageSize(0);
    return bar;
}

void ShowError(const std::string& text)
{
    Dialogs().MessageBox(text, "Error", MB_OK | MB_ICONERROR);
}

} // namespace

TPForm1::TPForm1(TComponent* owner) : TForm(owner, "TPForm1")
{
    SetName("PForm1");
    SetCaption("Properties");
    SetBorderStyle(bsDialog);
    Position = poMainFormCenter;
    SetClientSize(420, 360);

    GroupBox1 = Place(new TGroupBox(this), this, 8, 8, 198, 134);
    GroupBox1->SetName("GroupBox1");
    GroupBox1->SetCaption("X-Axis");
    Label1 = MakeLabel(this, GroupBox1, "Label1", "Min", 10, 26);
    Edit1 = MakeEdit(this, GroupBox1, "Edit1", 58, 22);
    Label2 = MakeLabel(this, GroupBox1, "Label2", "Max", 10, 56);
    Edit2 = MakeEdit(this, GroupBox1, "Edit2", 58, 52);
    Label3 = MakeLabel(this, GroupBox1, "Label3", "steps", 10, 84);
    ScrollBar1 = MakeStepsBar(this, GroupBox1, "ScrollBar1", 58, 84);
    CheckBox1 = Place(new TCheckBox(this), GroupBox1, 10, 108, 120, 20);
    CheckBox1->SetName("CheckBox1");
    CheckBox1->SetCaption("logscale");

    GroupBox2 = Place(new TGroupBox(this), this, 214, 8, 198, 134);
    GroupBox2->SetName("GroupBox2");
    GroupBox2->SetCaption("Y-Axis");
    Label4 = MakeLabel(this, GroupBox2, "Label4", "Min", 10, 26);
    Edit3 = MakeEdit(this, GroupBox2, "Edit3", 58, 22);
    Label5 = MakeLabel(this, GroupBox2, "Label5", "Max", 10, 56);
    Edit4 = MakeEdit(this, GroupBox2, "Edit4", 58, 52);
    Label6 = MakeLabel(this, GroupBox2, "Label6", "steps", 10, 84);
    ScrollBar2 = MakeStepsBar(this, GroupBox2, "ScrollBar2", 58, 84);
    CheckBox2 = Place(new TCheckBox(this), GroupBox2, 10, 108, 120, 20);
    CheckBox2->SetName("CheckBox2");
    CheckBox2->SetCaption("logscale");

    GroupBox3 = Place(new TGroupBox(this), this, 8, 150, 404, 124);
    GroupBox3->SetName("GroupBox3");
    GroupBox3->SetCaption("Colors");
    static const char* const captions[SwatchCount] = {
        "Background",  "Border",      "Pen color 1", "Pen color 2", "Pen color 3",
        "Pen color 4", "Pen color 5", "Pen color 6", "Pen color 7", "Pen color 8"};
    for (int i = 0; i < SwatchCount; ++i) {
        // Two columns: background, border and pen colours 1 to 3 left, pen colours 4 to 8 right.
        const int column = i / 5, row = i % 5;
        const int left = 10 + column * 200, top = 20 + row * 20;
        auto* swatch = Place(new TImage(this), GroupBox3, left, top, 28, 16);
        swatch->SetName("Image" + std::to_string(i + 1));
        swatch->Bitmap()->SetSize(28, 16);
        Swatches[i] = swatch;
        SwatchLabels[i] = MakeLabel(this, GroupBox3, "Label" + std::to_string(7 + i), captions[i],
                                    left + 36, top);
        SwatchLabels[i]->SetWidth(120);
    }
    Swatches[0]->OnDblClick = [this](TObject* s) { Image1DblClick(s); };
    Swatches[1]->OnDblClick = [this](TObject* s) { Image2DblClick(s); };
    Swatches[2]->OnDblClick = [this](TObject* s) { Image3DblClick(s); };
    Swatches[3]->OnDblClick = [this](TObject* s) { Image4DblClick(s); };
    Swatches[4]->OnDblClick = [this](TObject* s) { Image5DblClick(s); };
    Swatches[5]->OnDblClick = [this](TObject* s) { Image6DblClick(s); };
    Swatches[6]->OnClick = [this](TObject* s) { Image7Click(s); };
    Swatches[7]->OnClick = [this](TObject* s) { Image8Click(s); };
    Swatches[8]->OnClick = [this](TObject* s) { Image9Click(s); };
    Swatches[9]->OnClick = [this](TObject* s) { Image10Click(s); };

    sho = Place(new TCheckBox(this), this, 16, 286, 140, 20);
    sho->SetName("sho");
    sho->SetCaption("show points");

    OkButton = Place(new TButton(this), this, 246, 320, 78, 28);
    OkButton->SetName("OkButton");
    OkButton->SetCaption("Ok");
    OkButton->OnClick = [this](TObject* s) { OkButtonClick(s); };
    CancelButton = Place(new TButton(this), this, 334, 320, 78, 28);
    CancelButton->SetName("CancelButton");
    CancelButton->SetCaption("Cancel");
    CancelButton->OnClick = [this](TObject* s) { CancelButtonClick(s); };

    ColorDialog1 = new TColorDialog(this);
    ColorDialog1->SetName("ColorDialog1");

    OnShow = [this](TObject* s) { FormShow(s); };
    PForm1 = this;
}

TPForm1::~TPForm1()
{
    if (PForm1 == this)
        PForm1 = nullptr;
}

void TPForm1::FillSwatch(int swatch)
{
    TBitmap& bitmap = *Swatches[swatch]->Bitmap();
    TCanvas& canvas = *bitmap.Canvas();
    canvas.Brush.Color = SwatchColors[swatch];
    canvas.Brush.Style = bsSolid;
    canvas.FillRect({0, 0, bitmap.Width(), bitmap.Height()});
}

void TPForm1::FormShow(TObject*)
{
    for (int i = 0; i < SwatchCount; ++i)
        FillSwatch(i);
    ScrollBar1->SetPosition(XSteps);
    ScrollBar2->SetPosition(YSteps);
    Edit1->SetText(FloatToStr(XMin));
    Edit2->SetText(FloatToStr(XMax));
    Edit3->SetText(FloatToStr(YMin));
    Edit4->SetText(FloatToStr(YMax));
    CheckBox1->SetChecked(LogX);
    CheckBox2->SetChecked(LogY);
    // "show points" keeps what the user last chose here.
}

void TPForm1::PickColor(int swatch)
{
    ColorDialog1->Color = SwatchColors[swatch];
    if (!ColorDialog1->Execute())
        return;
    SwatchColors[swatch] = ColorDialog1->Color;
    FillSwatch(swatch);
}

void TPForm1::OkButtonClick(TObject*)
{
    static const char* const invalid[4] = {
        "The first textfield is not valid", "The second textfield is not valid",
        "The third textfield is not valid", "The fourth textfield is not valid"};
    TEdit* const edits[4] = {Edit1, Edit2, Edit3, Edit4};
    double* const targets[4] = {&XMin, &XMax, &YMin, &YMax};
    for (int i = 0; i < 4; ++i) {
        double value = 0.0;
        // StrToFloat refuses texts that are no finite number ("abc", "nan", "inf", "1e999").
        if (!TryStrToFloat(edits[i]->Text(), value)) {
            ShowError(invalid[i]);
            return;
        }
        *targets[i] = value;
    }
    // An empty range or a log axis reaching 0 would leave the chart unable to repaint.
    if (XMax <= XMin) {
        ShowError("the maximum x is lower than the minimum x");
        return;
    }
    if (YMax <= YMin) {
        ShowError("the maximum y is lower than the minimum y");
        return;
    }
    if ((CheckBox1->Checked() && XMin <= 0) || (CheckBox2->Checked() && YMin <= 0)) {
        ShowError("negativ numbers are not allowed in logarithmic scale");
        return;
    }

    if (TChart1* chart = EditedChart) {
        chart->XMin = XMin;
        chart->XMax = XMax;
        chart->YMin = YMin;
        chart->YMax = YMax;
        chart->BackgroundColor = SwatchColors[0];
        chart->BorderColor = SwatchColors[1];
        for (int i = 0; i < 8 && i < static_cast<int>(chart->PenColors.size()); ++i)
            chart->PenColors[i] = SwatchColors[2 + i];
        chart->XSteps = ScrollBar1->Position();
        chart->YSteps = ScrollBar2->Position();
        chart->LogX = CheckBox1->Checked();
        chart->LogY = CheckBox2->Checked();
        chart->ShowPoints = sho->Checked();
        chart->Redraw();
    }
    Hide();
}

void TPForm1::CancelButtonClick(TObject*)
{
    Hide();
}

void TChart1::ShowProperties()
{
    TPForm1* dialog = PForm1;
    if (!dialog)
        return;
    dialog->SwatchColors[0] = BackgroundColor;
    dialog->SwatchColors[1] = BorderColor;
    for (int i = 0; i < 8; ++i)
        dialog->SwatchColors[2 + i] = i < static_cast<int>(PenColors.size()) ? PenColors[i] : 0;
    dialog->XSteps = XSteps;
    dialog->YSteps = YSteps;
    dialog->YMin = YMin;
    dialog->YMax = YMax;
    dialog->XMin = XMin;
    dialog->XMax = XMax;
    dialog->LogX = LogX;
    dialog->LogY = LogY;
    dialog->EditedChart = this;
    dialog->Show();
}
