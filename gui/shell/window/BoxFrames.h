#pragma once
// The box container of the main window's tabs: a vertically scrolling list of collapsible boxes,
// each a clickable header panel over a content frame.

#include "gui/shell/toolkit/ExtCtrls.h"
#include "gui/shell/toolkit/Forms.h"

#include <string>
#include <vector>

class TFrame4 : public tk::TFrame
{
public:
    explicit TFrame4(tk::TComponent* owner);

    tk::TScrollBox* ScrollBox1 = nullptr;

    // One entry per box, in the order the boxes were added.
    std::vector<std::string> Titles;
    std::vector<tk::TFrame*> Contents;
    std::vector<tk::TPanel*> Headers;
    std::vector<bool> Expanded;
    std::vector<bool> Shown;
    int TopOffset = 0;

    // Appends a box (collapsed, shown) holding `content` under a header captioned `title`.
    void BoxAdd(tk::TFrame* content, const std::string& title);
    // Places the shown headers one under the other (23 pixels apart) with the expanded contents
    // between them, in the scroll box's content coordinates.
    void BoxRelayout();
    // A header click: scroll to the top and expand or collapse that box.
    void BoxHeaderClick(tk::TObject* Sender);

    void ScrollBox1MouseWheel(tk::TObject* Sender, tk::TShiftState Shift, int WheelDelta,
                              tk::TPoint MousePos, bool& Handled);
    void ScrollBox1MouseWheelDown(tk::TObject* Sender, tk::TShiftState Shift, tk::TPoint MousePos,
                                  bool& Handled);
    void ScrollBox1MouseWheelUp(tk::TObject* Sender, tk::TShiftState Shift, tk::TPoint MousePos,
                                bool& Handled);

    // The box whose title this is, -1 for none.
    int IndexOf(const std::string& title) const;
};
