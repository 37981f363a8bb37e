// The chart under the mouse: marked areas, rubber-band and wheel zoom, zoom out from the popup
// menu, the coordinate readout.

#include "tests/gui/TestDriver.h"
#include "tests/gui/views/ChartTestSupport.h"

using namespace tk;
namespace drv = tk::driver;

namespace
{

// Data x of a control pixel column on a linear axis, and data y of a pixel row.
double DataX(const TChart1& c, double px)
{
    return c.XMin + (px - 65) / (480 - 65) * (c.XMax - c.XMin);
}
double DataY(const TChart1& c, double py)
{
    return c.YMin + (260 - py) / 260 * (c.YMax - c.YMin);
}

class ChartInteraction : public ChartTest
{
protected:
    void SetUp() override
    {
        ChartTest::SetUp();
        // Data x = control column - 65, data y = 260 - control row.
        chart->XMin = 0;
        chart->XMax = 415;
        chart->YMin = 0;
        chart->YMax = 260;
        chart->AutoRange = false;
        chart->Redraw();
    }

    void Drag(int x0, int y0, int x1, int y1)
    {
        drv::MouseDown(chart, x0, y0);
        drv::MouseMove(chart, x1, y1, ssLeft);
        drv::MouseUp(chart, x1, y1);
    }
};

TEST_F(ChartInteraction, MarkModeKeepsOneOrderedAreaPerDragAndAtMostAHundred)
{
    ASSERT_FALSE(chart->MarkMode());
    ASSERT_TRUE(drv::ChoosePopupItem(chart, "Mark Area"));
    ASSERT_TRUE(chart->MarkMode());

    // A press and release without a move makes no area.
    drv::MouseDown(chart, 200, 100);
    drv::MouseUp(chart, 200, 100);
    EXPECT_EQ(chart->MarkedAreaCount, 0);
    EXPECT_FALSE(chart->Marking);

    // Right to left is stored with start < end; the ranges do not change.
    Drag(300, 100, 200, 120);
    ASSERT_EQ(chart->MarkedAreaCount, 1);
    EXPECT_DOUBLE_EQ(chart->MarkedAreas[0].start, 135);
    EXPECT_DOUBLE_EQ(chart->MarkedAreas[0].end, 235);
    EXPECT_EQ(chart->XMin, 0);
    EXPECT_EQ(chart->XMax, 415);
    // The area is drawn hatched over the diagram.
    int hatch = 0;
    for (int x = 201; x < 300; ++x)
        for (int y = 1; y < 100; ++y)
            hatch += ChartPixel(x, y) == RGBColor(170, 170, 255);
    EXPECT_GT(hatch, 100);
    EXPECT_EQ(ChartPixel(150, 50), chart->BackgroundColor);

    for (int i = 1; i < 101; ++i)
        Drag(70 + i, 50, 75 + i, 50);
    EXPECT_EQ(chart->MarkedAreaCount, 100);
    EXPECT_FALSE(chart->Marking);
    EXPECT_DOUBLE_EQ(chart->MarkedAreas[99].start, 70 + 99 - 65);

    ASSERT_TRUE(drv::ChoosePopupItem(chart, "Clear Marked Area"));
    EXPECT_EQ(chart->MarkedAreaCount, 0);
    EXPECT_EQ(ChartPixel(250, 50), chart->BackgroundColor);
    ASSERT_TRUE(drv::ChoosePopupItem(chart, "Mark Area"));
    EXPECT_FALSE(chart->MarkMode());
}

TEST_F(ChartInteraction, ARubberBandZoomsToItsRectangleAndAClickDoesNot)
{
    drv::MouseDown(chart, 200, 100);
    drv::MouseUp(chart, 200, 100);
    EXPECT_EQ(chart->XMin, 0);
    EXPECT_EQ(chart->XMax, 415);
    EXPECT_EQ(chart->YMin, 0);
    EXPECT_EQ(chart->YMax, 260);

    // While dragging, the outline is on the control's picture only.
    drv::MouseDown(chart, 265, 160);
    drv::MouseMove(chart, 165, 60, ssLeft);
    EXPECT_TRUE(chart->RubberBand);
    EXPECT_EQ(PicturePixel(200, 60), clBlack);
    EXPECT_EQ(PicturePixel(165, 100), clBlack);
    EXPECT_NE(ChartPixel(200, 60), clBlack);
    drv::MouseUp(chart, 165, 60);
    EXPECT_FALSE(chart->RubberBand);
    EXPECT_DOUBLE_EQ(chart->XMin, 100);
    EXPECT_DOUBLE_EQ(chart->XMax, 200);
    EXPECT_DOUBLE_EQ(chart->YMin, 100);
    EXPECT_DOUBLE_EQ(chart->YMax, 200);
}

TEST_F(ChartInteraction, TheWheelZoomsAroundTheMouseAndZoomOutUndoesIt)
{
    const double x0 = chart->XMin, x1 = chart->XMax, y0 = chart->YMin, y1 = chart->YMax;
    drv::Wheel(chart, 120, 272, 130);
    // Half the control's size around the mouse: W/2 of a plot width of W - 65.
    EXPECT_DOUBLE_EQ(chart->XMin, x0 + (272 - 120 - 65) / 415.0 * (x1 - x0));
    EXPECT_DOUBLE_EQ(chart->XMax, x0 + (272 + 120 - 65) / 415.0 * (x1 - x0));
    EXPECT_DOUBLE_EQ(chart->YMax, y0 + (260 - (130 - 75)) / 260.0 * (y1 - y0));
    EXPECT_DOUBLE_EQ(chart->YMin, y0 + (260 - (130 + 75)) / 260.0 * (y1 - y0));
    EXPECT_EQ(chart->MousePos.x, 272);
    EXPECT_EQ(chart->MousePos.y, 130);

    // Zoom out: the control's size on each side of the mouse.
    const TChart1* c = chart;
    const double ex0 = DataX(*c, 272 - 480), ex1 = DataX(*c, 272 + 480);
    const double ey0 = DataY(*c, 130 + 300), ey1 = DataY(*c, 130 - 300);
    drv::Wheel(chart, -120, 272, 130);
    EXPECT_NEAR(chart->XMin, ex0, 1e-9);
    EXPECT_NEAR(chart->XMax, ex1, 1e-9);
    EXPECT_NEAR(chart->YMin, ey0, 1e-9);
    EXPECT_NEAR(chart->YMax, ey1, 1e-9);
}

TEST_F(ChartInteraction, ZoomOutFromThePopupCentresOnTheRightClick)
{
    const double ex0 = DataX(*chart, 100 - 480), ex1 = DataX(*chart, 100 + 480);
    const double ey0 = DataY(*chart, 200 + 300), ey1 = DataY(*chart, 200 - 300);
    ASSERT_TRUE(drv::ChoosePopupItem(chart, "Zoom Out", 100, 200));
    EXPECT_NEAR(chart->XMin, ex0, 1e-9);
    EXPECT_NEAR(chart->XMax, ex1, 1e-9);
    EXPECT_NEAR(chart->YMin, ey0, 1e-9);
    EXPECT_NEAR(chart->YMax, ey1, 1e-9);

    // "Scale" afterwards (the inverted start, then AutoScale) returns to the data's extent.
    chart->AddPoint(0, 10, 1e-3);
    chart->AddPoint(5, 300, 40);
    chart->XMin = chart->YMin = 1e10;
    chart->XMax = -1e10;
    chart->YMax = 1e-10;
    chart->AutoScale();
    EXPECT_EQ(chart->XMin, 10);
    EXPECT_EQ(chart->XMax, 300);
    EXPECT_EQ(chart->YMin, 1e-3);
    EXPECT_EQ(chart->YMax, 40);
}

TEST_F(ChartInteraction, TheReadoutShowsTheDataUnderTheMouseUnlessALogAxisReachesZero)
{
    TChart1::LastReadout.clear();
    drv::MouseMove(chart, 165, 60);
    EXPECT_EQ(TChart1::LastReadout, "X: 1" + std::string(1, DecimalSeparator()) + "000E+2  Y: 2" +
                                        std::string(1, DecimalSeparator()) + "000E+2");
    // Drawn on the control's picture, never into the chart's bitmap.
    EXPECT_NE(chart->Bitmap()->Image().copy(250, 238, 228, 24),
              chart->ChartBitmap->Image().copy(250, 238, 228, 24));

    TChart1::LastReadout.clear();
    chart->LogX = true;
    chart->XMin = 0;
    drv::MouseMove(chart, 200, 100);
    EXPECT_EQ(TChart1::LastReadout, "");
}

} // namespace
