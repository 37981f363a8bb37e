#pragma once
// A chart of 9 curves at 480 x 300 on a form (the main window's size), with a recording dialog
// service, and pixel helpers that read the chart's pictures.

#include "gui/shell/chart/Chart1.h"
#include "gui/shell/chart/ChartPropertyForm.h"
#include "gui/shell/toolkit/Canvas.h"
#include "tests/gui/shell/toolkit/ToolkitTestSupport.h"

#include <string>

class ChartTest : public ToolkitTest
{
protected:
    static constexpr int W = 480;
    static constexpr int H = 300;

    void SetUp() override
    {
        ToolkitTest::SetUp();
        form->SetClientSize(600, 400);
        chart = new TChart1(form, 9);
        chart->SetParent(form);
        chart->SetBounds(0, 0, W, H);
        form->Show();
    }

    // The colour of a pixel of the plot bitmap, of the whole chart's bitmap and of the control's
    // picture (-1 outside).
    tk::TColor PlotPixel(int x, int y) const { return chart->PlotBitmap->Canvas()->Pixel(x, y); }
    tk::TColor ChartPixel(int x, int y) const { return chart->ChartBitmap->Canvas()->Pixel(x, y); }
    tk::TColor PicturePixel(int x, int y) const { return chart->Bitmap()->Canvas()->Pixel(x, y); }

    // Whether the plot bitmap shows `color` at (x, y) or one of its eight neighbours (a line of
    // width 2 covers one of them whichever way the platform rounds).
    bool PlotNear(int x, int y, tk::TColor color) const
    {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (PlotPixel(x + dx, y + dy) == color)
                    return true;
        return false;
    }

    // Pixels of the plot bitmap in `color` inside [x0, x1) x [y0, y1).
    int CountPlotPixels(tk::TColor color, int x0, int y0, int x1, int y1) const
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += PlotPixel(x, y) == color;
        return n;
    }

    // Whether the chart's bitmap shows `text` with its top left corner at (x, y): the same text
    // drawn in `font` on `background` into an empty bitmap must give the same pixels over the
    // text's box.
    ::testing::AssertionResult ShowsText(int x, int y, const std::string& text,
                                         const tk::TFont& font, tk::TColor background) const
    {
        const tk::TBitmap& shown = *chart->ChartBitmap;
        tk::TBitmap reference(shown.Width(), shown.Height());
        tk::TCanvas& c = *reference.Canvas();
        c.Font = font;
        c.Brush.Color = background;
        c.TextOut(x, y, text);
        const int w = c.TextWidth(text), h = c.TextHeight(text);
        for (int yy = std::max(0, y); yy < std::min(shown.Height(), y + h); ++yy)
            for (int xx = std::max(0, x); xx < std::min(shown.Width(), x + w); ++xx)
                if (shown.Image().pixel(xx, yy) != reference.Image().pixel(xx, yy))
                    return ::testing::AssertionFailure()
                           << "\"" << text << "\" at (" << x << ", " << y << ") differs at (" << xx
                           << ", " << yy << ")";
        return ::testing::AssertionSuccess();
    }

    // The chart's canvas font at a point size (the face is the one the chart's bitmap carries).
    tk::TFont ChartFont(int points) const
    {
        tk::TFont f = chart->ChartBitmap->Canvas()->Font;
        f.SetSize(points);
        return f;
    }

    TChart1* chart = nullptr;
};
