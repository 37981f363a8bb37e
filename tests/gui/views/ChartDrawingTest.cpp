// The chart's construction, curves, ranges and repaint: ticks, lines, marks, legend, log axes and
// values the axes cannot show.

#include "gui/shell/toolkit/SysUtils.h"
#include "tests/gui/views/ChartTestSupport.h"

#include <cmath>
#include <limits>

using namespace tk;

namespace
{

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// The plot area of the 480 x 300 chart is 415 x 260 pixels: with these ranges a data point
// (x, y) lies on plot pixel (x, 260 - y).
void PixelRanges(TChart1& chart)
{
    chart.XMin = 0;
    chart.XMax = 415;
    chart.YMin = 0;
    chart.YMax = 260;
}

using ChartDrawing = ChartTest;

// A stand-alone chart with 9 curves starts at 100 x 100, and its plot bitmap is 35 x 60, so the
// axes take 65 columns and 40 rows. At 300 x 200 the plot is 235 x 160, the same margins. At 60 x
// 30 the margins exceed the control, and the plot bitmap is kept at 1 x 1. The Arial font holds
// only until the first SetBounds.
TEST_F(ChartDrawing, ANewChartHasTheDocumentedStartAndItsFontLastsUntilTheFirstResize)
{
    // Created outside the fixture's chart and deleted by hand at the end of the test.
    auto* standAlone = new TChart1(form, 9);
    EXPECT_EQ(standAlone->Width(), 100);
    EXPECT_EQ(standAlone->Height(), 100);
    EXPECT_EQ(standAlone->ChartBitmap->Width(), 100);
    EXPECT_EQ(standAlone->PlotBitmap->Width(), 35);
    EXPECT_EQ(standAlone->PlotBitmap->Height(), 60);
    EXPECT_EQ(standAlone->CurveCount, 9);
    EXPECT_EQ(standAlone->Curves.size(), 9u);
    EXPECT_EQ(standAlone->CurveNames, std::vector<std::string>(9, ""));
    EXPECT_TRUE(standAlone->AutoRange);
    EXPECT_FALSE(standAlone->LogX || standAlone->LogY || standAlone->ShowPoints);
    EXPECT_EQ(standAlone->XMin, 0);
    EXPECT_EQ(standAlone->XMax, 100);
    EXPECT_EQ(standAlone->YMin, 0);
    EXPECT_EQ(standAlone->YMax, 1000);
    EXPECT_EQ(standAlone->XSteps, 5);
    EXPECT_EQ(standAlone->YSteps, 5);
    EXPECT_EQ(standAlone->MarkedAreaCount, 0);
    EXPECT_EQ(standAlone->BackgroundColor, RGBColor(255, 255, 255));
    EXPECT_EQ(standAlone->BorderColor, RGBColor(224, 224, 224));
    const TColor pens[8] = {RGBColor(160, 0, 0),     RGBColor(0, 160, 0),
                            RGBColor(0, 0, 255),     RGBColor(255, 0, 255),
                            RGBColor(255, 128, 128), RGBColor(128, 255, 128),
                            RGBColor(128, 128, 255), RGBColor(255, 128, 255)};
    // All 100 pens are checked: the first 8 follow the table above, and every later one is pure
    // red.
    ASSERT_EQ(standAlone->PenColors.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(standAlone->PenColors[i], i < 8 ? pens[i] : RGBColor(255, 0, 0)) << i;
    std::vector<std::string> items;
    for (int i = 0; i < standAlone->ChartPopupMenu->Items()->Count(); ++i)
        items.push_back(standAlone->ChartPopupMenu->Items()->Items(i)->Caption());
    EXPECT_EQ(items, (std::vector<std::string>{"Zoom Out", "Save Picture", "Properties",
                                               "Mark Area", "Clear Marked Area"}));
    EXPECT_EQ(standAlone->ChartBitmap->Canvas()->Font.Name, "Arial");

    standAlone->SetBounds(0, 0, 300, 200);
    EXPECT_EQ(standAlone->ChartBitmap->Width(), 300);
    EXPECT_EQ(standAlone->PlotBitmap->Width(), 235);
    EXPECT_EQ(standAlone->PlotBitmap->Height(), 160);
    EXPECT_EQ(standAlone->Bitmap()->Width(), 300);
    EXPECT_NE(standAlone->ChartBitmap->Canvas()->Font.Name, "Arial");
    standAlone->SetBounds(0, 0, 60, 30);
    EXPECT_EQ(standAlone->PlotBitmap->Width(), 1);
    EXPECT_EQ(standAlone->PlotBitmap->Height(), 1);
    delete standAlone;
}

// Both decimal separators are tried because the tick labels are formatted with the current
// separator, not a fixed '.'.
TEST_F(ChartDrawing, ANewChartShowsTheTicksOfItsDefaultRangesInEitherSeparator)
{
    for (char separator : {'.', ','}) {
        SetDecimalSeparator(separator);
        chart->Redraw();
        const std::string s(1, separator);
        // The '#' in each label is replaced by the separator under test through the text lambda
        // below.
        const char* y[6] = {"1#000E+3", "8#000E+2", "6#000E+2", "4#000E+2", "2#000E+2", "0#000E+0"};
        const char* x[6] = {"0#0000E+0", "2#0000E+1", "4#0000E+1",
                            "6#0000E+1", "8#0000E+1", "1#0000E+2"};
        const auto text = [&](const char* t) {
            std::string r = t;
            r.replace(r.find('#'), 1, s);
            return r;
        };
        const TFont font = ChartFont(8);
        for (int n = 0; n <= 5; ++n) {
            // Tick n lies on plot row n * 260 / 5. Its label starts 8 rows above it, except the
            // top label, which would leave the control and starts at row 0. For example, n = 1
            // gives tick row 52 and label row 44.
            const int top = n == 0 ? 0 : n * 260 / 5 - 8;
            EXPECT_TRUE(ShowsText(2, top, text(y[n]), font, chart->BorderColor)) << n;
            EXPECT_EQ(ChartPixel(63, n * 260 / 5), clBlack) << "y tick " << n;
            TCanvas probe;
            probe.Font = font;
            // An x label starts at 415 * n / 5 + 30, 35 columns left of its tick at 415 * n / 5 +
            // 65. The last label is instead right-aligned 2 pixels inside the control so it is not
            // cut off.
            const int left = n == 5 ? W - probe.TextWidth(text(x[n])) - 2 : 415 * n / 5 + 30;
            EXPECT_TRUE(ShowsText(left, H - 34, text(x[n]), font, chart->BorderColor)) << n;
            if (n < 5) { // the last tick lies on the column just beyond the control
                EXPECT_EQ(ChartPixel(415 * n / 5 + 65, H - 38), clBlack) << "x tick " << n;
            }
        }
        // No legend: the top right of the plot shows the background only.
        for (int yy = 2; yy < 40; ++yy)
            for (int xx = W - 135; xx < W - 60; ++xx)
                ASSERT_EQ(ChartPixel(xx, yy), chart->BackgroundColor) << xx << ", " << yy;
    }
}

// From 1e-8 to 1 is 8 decades over 5 steps, so each tick is a factor of 10^1.6 below the one
// above. For example, 10^-1.6 gives 2.512E-2 and 10^-3.2 gives 6.310E-4. Labels sit 8 rows above
// rows n * 52.
TEST_F(ChartDrawing, LogTicksAreSpacedByEqualFactors)
{
    chart->LogY = true;
    chart->YMin = 1e-8;
    chart->YMax = 1;
    chart->Redraw();
    const char* expected[6] = {"1.000E+0", "2.512E-2", "6.310E-4",
                               "1.585E-5", "3.981E-7", "1.000E-8"};
    for (int n = 0; n <= 5; ++n)
        EXPECT_TRUE(
            ShowsText(2, n == 0 ? 0 : n * 52 - 8, expected[n], ChartFont(8), chart->BorderColor))
            << n;
}

// With PixelRanges, data (100, 160) is plot pixel (100, 260 - 160) = (100, 100). A single point
// has no segment to draw, so nothing shows until ShowPoints is set.
TEST_F(ChartDrawing, ACurveOfOnePointDrawsNoLineAndWithShowPointsItsMark)
{
    PixelRanges(*chart);
    chart->AddPoint(0, 100, 160); // plot pixel (100, 100)
    const TColor pen = chart->PenColors[0];
    chart->AutoRange = false;
    chart->Redraw();
    EXPECT_EQ(CountPlotPixels(pen, 0, 0, 415, 260), 0);

    chart->ShowPoints = true;
    chart->Redraw();
    // The mark is a cross of diagonals: distances 1 to 3 in four directions give 12 pixels, and
    // the centre pixel is left unpainted.
    EXPECT_EQ(CountPlotPixels(pen, 0, 0, 415, 260), 12);
    for (int d = 1; d <= 3; ++d)
        for (auto [sx, sy] : {std::pair{-1, -1}, {1, -1}, {-1, 1}, {1, 1}})
            EXPECT_EQ(PlotPixel(100 + sx * d, 100 + sy * d), pen) << d;
    EXPECT_NE(PlotPixel(100, 100), pen);
}

// On log y from 1 to 1e4, four decades span 260 rows, so 65 rows each. The point at y = 0 has no
// place on the axis and drops both segments touching it, leaving columns 54 to 246 empty. The
// segment from 100 to 1000 remains, and at x = 300 it reaches lg y = 2.5, row 260 - 162.5, about
// 97.
TEST_F(ChartDrawing, APointOnALogAxisAtOrBelowZeroBreaksTheCurveOnBothSides)
{
    chart->XMin = 0;
    chart->XMax = 415;
    chart->LogY = true;
    chart->YMin = 1;
    chart->YMax = 1e4; // y lies on plot row 260 - 65 lg y
    chart->AutoRange = false;
    for (auto [x, y] : {std::pair{50.0, 10.0}, {150.0, 0.0}, {250.0, 100.0}, {350.0, 1000.0}})
        chart->AddPoint(1, x, y);
    chart->Redraw();
    const TColor pen = chart->PenColors[1];
    EXPECT_EQ(CountPlotPixels(pen, 54, 0, 246, 260), 0);
    EXPECT_TRUE(PlotNear(300, 97, pen));
}

// Both far points overflow any pixel coordinate, so the line must be clipped in data terms to keep
// its direction rather than wrapping or vanishing.
TEST_F(ChartDrawing, ASegmentToAFarPointIsClippedAndKeepsItsSlope)
{
    PixelRanges(*chart);
    chart->AutoRange = false;
    chart->AddPoint(0, 100, 100);
    chart->AddPoint(0, 100 + 1e12, 100 + 1e12);
    chart->AddPoint(2, 10, 10);
    chart->AddPoint(2, 1e300, 10); // a horizontal line to a point 1e297 plot widths away
    chart->Redraw();
    // Slope 1 in data, so the line leaves the plot through its top edge at x = 260.
    for (int x : {120, 200, 255})
        EXPECT_TRUE(PlotNear(x, 260 - x, chart->PenColors[0])) << x;
    // Past the exit at x = 260 the diagonal draws nothing; 265 leaves a small margin for line
    // width.
    EXPECT_EQ(CountPlotPixels(chart->PenColors[0], 265, 0, 415, 260), 0);
    for (int x : {20, 200, 410})
        EXPECT_TRUE(PlotNear(x, 250, chart->PenColors[2])) << x;
}

// The expected ranges after the points are added: only points whose coordinates the axes can show
// widen them.
struct UndrawableCase {
    const char* what;
    bool logX, logY;
    double xMin, xMax, yMin, yMax; // the extent of the drawable points
};

class UndrawableValues : public ChartTest, public ::testing::WithParamInterface<UndrawableCase>
{
};

TEST_P(UndrawableValues, StayInTheCurveWidenNoRangeAndRepaintWithoutFailing)
{
    const UndrawableCase& c = GetParam();
    // The points include NaN, ±infinity, 1e300 and 0. The finite x values run from 1 to 8. Linear
    // y therefore spans 0 to 1e300; on log y the 0 drops out, and the smallest drawable y is 2,
    // from the point (1, 2).
    const std::pair<double, double> points[] = {{1, 2},    {2, nan},   {3, inf}, {nan, 4},
                                                {4, -inf}, {5, 1e300}, {6, 0},   {7, 5},
                                                {8, 6},    {-inf, 1},  {inf, 3}};
    chart->LogX = c.logX;
    chart->LogY = c.logY;
    // Through AddPoint, and through AutoScale over the same curves.
    for (bool autoScale : {false, true}) {
        chart->ClearCurve(3);
        // Starting from an inverted range lets the first drawable point set the extent. YMax is a
        // small positive number so that a log axis also accepts the start.
        chart->XMin = chart->YMin = 1e10;
        chart->XMax = -1e10;
        chart->YMax = 1e-10;
        // The extent is built once by AddPoint widening as it goes and once by AutoScale
        // afterwards; both must agree.
        chart->AutoRange = !autoScale;
        for (auto [x, y] : points)
            chart->AddPoint(3, x, y);
        if (autoScale)
            chart->AutoScale();
        // Undrawable points are kept in the curve, only not used for ranges or lines.
        EXPECT_EQ(chart->Curves[3].size(), std::size(points));
        EXPECT_EQ(chart->XMin, c.xMin) << c.what;
        EXPECT_EQ(chart->XMax, c.xMax) << c.what;
        EXPECT_EQ(chart->YMin, c.yMin) << c.what;
        EXPECT_EQ(chart->YMax, c.yMax) << c.what;
        // The repaint clamps ranges to ±1e10, so a YMax of 1e300 comes back as 1e10.
        chart->Redraw();
        // The clamp of the repaint, then the curve between its first drawable points.
        EXPECT_EQ(chart->YMax, std::min(c.yMax, 1e10));
        // A YMax of 10 brings y = 2, 5 and 6 into view, so the curve must be drawn between them
        // despite its undrawable neighbours.
        chart->YMax = 10;
        chart->Redraw();
        EXPECT_GT(CountPlotPixels(chart->PenColors[3], 0, 0, 415, 260), 0) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, UndrawableValues,
    ::testing::Values(UndrawableCase{"LinearAxes", false, false, 1, 8, 0, 1e300},
                      UndrawableCase{"LogYAxis", false, true, 1, 8, 2, 1e300},
                      UndrawableCase{"LogXAndYAxes", true, true, 1, 8, 2, 1e300}),
    [](const auto& info) { return std::string(info.param.what); });

// Ranges beyond ±1e10 are pulled back to ±1e10 by Redraw itself.
TEST_F(ChartDrawing, ARepaintClampsTheRangesAndALogAxisFromZeroKeepsTheOldPicture)
{
    chart->XMin = -5e10;
    chart->YMax = 5e12;
    chart->Redraw();
    EXPECT_EQ(chart->XMin, -1e10);
    EXPECT_EQ(chart->YMax, 1e10);

    chart->XMin = 0;
    chart->XMax = 100;
    chart->YMin = 0;
    chart->YMax = 10;
    chart->Redraw();
    // A copy of the picture is taken before the two points, so each later unusable range can be
    // compared against it.
    const QImage before = chart->Bitmap()->Image().copy();
    chart->AddPoint(0, 50, 5);
    chart->AddPoint(0, 60, 6);
    chart->LogY = true;
    // A log y axis starting at 0 cannot be drawn, and the repaint leaves the previous picture
    // untouched even though points were added.
    chart->Redraw();
    EXPECT_EQ(chart->Bitmap()->Image(), before);
    chart->LogY = false;
    // An empty x range, with XMin equal to XMax, likewise keeps the old picture; restoring XMax =
    // 100 finally draws the points.
    chart->XMax = chart->XMin;
    chart->Redraw();
    EXPECT_EQ(chart->Bitmap()->Image(), before);
    chart->XMax = 100;
    chart->Redraw();
    EXPECT_NE(chart->Bitmap()->Image(), before);
}

// With x running from 415 to 0, data x maps to plot column 415 - x. The segment therefore lies in
// columns 15 to 115 on row 260 - 100 = 160, and nothing appears from column 200 on. The leftmost
// label is XMin, 415.
TEST_F(ChartDrawing, AnInvertedRangeDrawsMirroredWithTicksFromMinimumToMaximum)
{
    chart->XMin = 415;
    chart->XMax = 0;
    chart->YMin = 0;
    chart->YMax = 260;
    chart->AutoRange = false;
    chart->AddPoint(0, 400, 100);
    chart->AddPoint(0, 300, 100);
    chart->Redraw();
    EXPECT_TRUE(PlotNear(50, 160, chart->PenColors[0]));
    EXPECT_EQ(CountPlotPixels(chart->PenColors[0], 200, 0, 415, 260), 0);
    EXPECT_TRUE(ShowsText(30, H - 34, "4.1500E+2", ChartFont(8), chart->BorderColor));
}

// A chart without points, started from the commands' inverted range (as the main window starts
// its chart), draws its axes ascending: top and bottom y label, left and right x label.
TEST_F(ChartDrawing, AnEmptyChartDrawsAnAscendingDefaultRangeInsteadOfAnInvertedOne)
{
    // Each case gives the default range expected for that combination of log axes: linear x 0 to
    // 100, linear y 0 to 1000, and 1e-10 to 1 on any log axis.
    struct Case {
        bool logX, logY;
        const char *yTop, *yBottom, *xLeft, *xRight;
    };
    const Case cases[] = {
        {false, false, "1.000E+3", "0.000E+0", "0.0000E+0", "1.0000E+2"},
        {false, true, "1.000E+0", "1.000E-10", "0.0000E+0", "1.0000E+2"},
        {true, true, "1.000E+0", "1.000E-10", "1.0000E-10", "1.0000E+0"},
    };
    const TFont font = ChartFont(8);
    TCanvas probe;
    probe.Font = font;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("log x ") + (c.logX ? "on" : "off") + ", log y " +
                     (c.logY ? "on" : "off"));
        chart->LogX = c.logX;
        chart->LogY = c.logY;
        // The same inverted start the commands use; it must be drawn from defaults but not
        // overwritten.
        chart->XMin = chart->YMin = 1e10;
        chart->XMax = -1e10;
        chart->YMax = 1e-10;
        chart->Redraw();
        // Drawn only: the inverted range stays for the points to come.
        EXPECT_EQ(chart->XMin, 1e10);
        EXPECT_EQ(chart->XMax, -1e10);
        EXPECT_EQ(chart->YMin, 1e10);
        EXPECT_EQ(chart->YMax, 1e-10);
        EXPECT_TRUE(ShowsText(2, 0, c.yTop, font, chart->BorderColor));
        EXPECT_TRUE(ShowsText(2, 260 - 8, c.yBottom, font, chart->BorderColor));
        EXPECT_TRUE(ShowsText(30, H - 34, c.xLeft, font, chart->BorderColor));
        EXPECT_TRUE(ShowsText(W - probe.TextWidth(c.xRight) - 2, H - 34, c.xRight, font,
                              chart->BorderColor));
    }

    // The first point widens the inverted range to its own place, as on a chart that was drawn
    // never.
    chart->AddPoint(0, 5.0, 0.5);
    // The point's own coordinates replace both ends of the inverted range, giving a zero-width
    // range at the point.
    EXPECT_EQ(chart->XMin, 5.0);
    EXPECT_EQ(chart->XMax, 5.0);
    EXPECT_EQ(chart->YMin, 0.5);
    EXPECT_EQ(chart->YMax, 0.5);
    chart->ClearCurve(0);

    // An ascending range of an empty chart is the user's and stays.
    chart->LogX = chart->LogY = false;
    chart->XMin = 2;
    chart->XMax = 3;
    chart->YMin = -1;
    chart->YMax = 1;
    chart->Redraw();
    EXPECT_EQ(chart->XMin, 2);
    EXPECT_EQ(chart->XMax, 3);
    EXPECT_EQ(chart->YMin, -1);
    EXPECT_EQ(chart->YMax, 1);
    EXPECT_TRUE(ShowsText(30, H - 34, "2.0000E+0", font, chart->BorderColor));
}

// Legend rows are placed at 12 * curve index, so curve 2's name starts at row 26 even though
// curves 0 and 1 have no name, and rows 1 to 23 stay background.
TEST_F(ChartDrawing, LegendRowsKeepTheCurveIndex)
{
    chart->CurveNames[2] = "meas. R";
    chart->Redraw();
    EXPECT_TRUE(ShowsText(W - 135, 12 * 2 + 2, "meas. R", ChartFont(7), chart->BackgroundColor));
    // The pen sample is a horizontal line in columns W - 90 to W - 60, on the middle row of the
    // entry.
    for (int x = W - 90; x < W - 60; ++x)
        EXPECT_EQ(ChartPixel(x, 12 * 2 + 8), chart->PenColors[2]) << x;
    for (int yy = 1; yy < 24; ++yy)
        for (int x = W - 135; x < W - 60; ++x)
            ASSERT_EQ(ChartPixel(x, yy), chart->BackgroundColor) << x << ", " << yy;
}

// The chart has 9 curves, indices 0 to 8, so 9 and negative indices must change neither the curves
// nor the ranges. AddPoint with such an index does not even widen the range.
TEST_F(ChartDrawing, IndexesOutsideTheCurvesAreIgnored)
{
    chart->AddPoint(0, 5, 7);
    chart->CurveNames[0] = "a";
    const auto curves = chart->Curves;
    const double ranges[4] = {chart->XMin, chart->XMax, chart->YMin, chart->YMax};
    chart->AddPoint(9, 1e5, 1e5);
    chart->AddPoint(-1, -1e5, -1e5);
    chart->ClearCurve(9);
    chart->ClearCurve(-3);
    chart->CopyCurve(0, 9);
    chart->CopyCurve(-1, 0);
    EXPECT_EQ(chart->Curves.size(), 9u);
    EXPECT_EQ(chart->Curves[0].size(), curves[0].size());
    const double after[4] = {chart->XMin, chart->XMax, chart->YMin, chart->YMax};
    EXPECT_TRUE(std::equal(std::begin(ranges), std::end(ranges), std::begin(after)));

    // CopyCurve copies both the points and the name. ClearCurve empties the source's points and
    // name but leaves the copy intact.
    chart->CopyCurve(0, 5);
    ASSERT_EQ(chart->Curves[5].size(), 1u);
    EXPECT_EQ(chart->Curves[5][0].y, 7);
    EXPECT_EQ(chart->CurveNames[5], "a");
    chart->ClearCurve(0);
    EXPECT_TRUE(chart->Curves[0].empty());
    EXPECT_EQ(chart->CurveNames[0], "");
    EXPECT_EQ(chart->Curves[5].size(), 1u);
}

// AutoScale takes the exact minimum and maximum over all curves, here curves 0, 4 and 8, with no
// margin added.
TEST_F(ChartDrawing, AutoScaleFromAnInvertedRangeEndsWithTheExactExtent)
{
    chart->AutoRange = false;
    chart->AddPoint(0, 0.02, 3e-4);
    chart->AddPoint(0, 0.3, 0.9);
    chart->AddPoint(4, -0.01, 2e-7);
    chart->AddPoint(8, 0.1, 1.5);
    chart->XMin = 1e10;
    chart->XMax = -1e10;
    chart->YMin = 1e10;
    chart->YMax = -1e10;
    chart->AutoScale();
    EXPECT_EQ(chart->XMin, -0.01);
    EXPECT_EQ(chart->XMax, 0.3);
    EXPECT_EQ(chart->YMin, 2e-7);
    EXPECT_EQ(chart->YMax, 1.5);
}

// The plot starts at control column 65 and spans 415 columns and 260 rows. Column 65 + 103.75 is a
// quarter along, so x = 0.1. Row 260 - 86.7 is a third of the six decades up, two decades, so y =
// 1e-6 * 100 = 1e-4.
TEST_F(ChartDrawing, PixelToDataIsTheInverseOfThePlotMapping)
{
    chart->XMin = 0.0;
    chart->XMax = 0.4;
    chart->YMin = 1e-6;
    chart->YMax = 1;
    chart->LogY = true;
    double x = 0, y = 0;
    // Control pixel (65 + 415/4, 260 - 260/3): a quarter along x, two decades up of six.
    chart->PixelToData(65 + 415 / 4.0, 260 - 260 / 3.0, x, y);
    EXPECT_NEAR(x, 0.1, 1e-12);
    EXPECT_NEAR(y, 1e-4, 1e-16);
    chart->LogY = false;
    // Control pixel (W, 0) is the top right corner of the plot, so it maps to XMax and YMax.
    chart->PixelToData(W, 0, x, y);
    EXPECT_NEAR(x, 0.4, 1e-12);
    EXPECT_NEAR(y, 1, 1e-12);
}

} // namespace
