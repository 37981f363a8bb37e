#include "gui/shell/window/BoxFrames.h"

using namespace tk;

namespace
{

// Header height and the gap left under it.
constexpr int kHeaderHeight = 20;
constexpr int kHeaderStep = 23;
// Extra scroll per full wheel step on top of the wheel delta itself.
constexpr int kWheelStep = 20;

} // namespace

TFrame4::TFrame4(TComponent* owner) : TFrame(owner, "TFrame4")
{
    SetBounds(0, 0, 320, 480);
    ScrollBox1 = new TScrollBox(this);
    ScrollBox1->SetName("ScrollBox1");
    ScrollBox1->SetParent(this);
    ScrollBox1->SetBounds(0, 0, 320, 480);
    ScrollBox1->SetAnchors(akLeft | akTop | akRight | akBottom);
    ScrollBox1->OnMouseWheel = [this](TObject* s, TShiftState sh, int d, TPoint p, bool& h) {
        ScrollBox1MouseWheel(s, sh, d, p, h);
    };
    ScrollBox1->OnMouseWheelDown = [this](TObject* s, TShiftState sh, TPoint p, bool& h) {
        ScrollBox1MouseWheelDown(s, sh, p, h);
    };
    ScrollBox1->OnMouseWheelUp = [this](TObject* s, TShiftState sh, TPoint p, bool& h) {
        ScrollBox1MouseWheelUp(s, sh, p, h);
    };
}

void TFrame4::BoxAdd(TFrame* content, const std::string& title)
{
    content->SetParent(ScrollBox1);
    Contents.push_back(content);
    Titles.push_back(title);

    auto* header = new TPanel(this);
    header->OnClick = [this](TObject* s) { BoxHeaderClick(s); };
    header->SetCaption(title);
    header->SetBounds(0, 0, ScrollBox1->Width() - 10, kHeaderHeight);
    TFont font;
    font.Name = "Courier New";
    font.Height = -13;
    header->SetFont(font);
    header->SetColor(RGBColor(160, 160, 160));
    Headers.push_back(header);
    header->SetParent(ScrollBox1);

    Expanded.push_back(false);
    Shown.push_back(true);
    BoxRelayout();
}

void TFrame4::BoxRelayout()
{
    int y = TopOffset;
    for (std::size_t i = 0; i < Headers.size(); ++i) {
        if (Shown[i]) {
            Headers[i]->SetTop(y);
            Headers[i]->Show();
            y += kHeaderStep;
            if (Expanded[i]) {
                Contents[i]->SetTop(y);
                Contents[i]->Show();
                Contents[i]->BringToFront();
                y += Contents[i]->Height();
            } else {
                Contents[i]->Hide();
            }
        } else {
            Headers[i]->Hide();
            Contents[i]->Hide();
        }
    }
    ScrollBox1->UpdateScrollRange();
    Repaint();
}

void TFrame4::BoxHeaderClick(TObject* Sender)
{
    for (std::size_t i = 0; i < Headers.size(); ++i) {
        if (Headers[i] != Sender)
            continue;
        Headers[i]->SetCaption(Titles[i]);
        ScrollBox1->SetVertPosition(0);
        Expanded[i] = !Expanded[i];
    }
    BoxRelayout();
}

void TFrame4::ScrollBox1MouseWheel(TObject*, TShiftState, int WheelDelta, TPoint, bool&)
{
    ScrollBox1->SetVertPosition(ScrollBox1->VertPosition() - WheelDelta);
}

void TFrame4::ScrollBox1MouseWheelDown(TObject*, TShiftState, TPoint, bool&)
{
    ScrollBox1->SetVertPosition(ScrollBox1->VertPosition() + kWheelStep);
}

void TFrame4::ScrollBox1MouseWheelUp(TObject*, TShiftState, TPoint, bool&)
{
    ScrollBox1->SetVertPosition(ScrollBox1->VertPosition() - kWheelStep);
}

int TFrame4::IndexOf(const std::string& title) const
{
    for (std::size_t i = 0; i < Titles.size(); ++i)
        if (Titles[i] == title)
            return static_cast<int>(i);
    return -1;
}
