// The main window's chart: "Hold", "Clear", "Scale", File > "Save diagram data", and the diagram
// builders reading the window's "x-Axis", "Multiply Intensity by qz^4" and "Averaging".

#include "tests/gui/shell/MainWindowFixture.h"
#include "tests/support/ModelBuilders.h"

#include "gui/shell/chart/Chart1.h"
#include "gui/views/DiagramBuilders.h"

#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

using namespace tk;
namespace drv = tk::driver;

namespace
{

class ChartCommands : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_NE(Chart, nullptr);
        calculated.qz = Curve({0.02, 0.04, 0.06, 0.08});
        calculated.R0 = Curve({0.5, 0.05, 0.01, 0.002});
        measured.qz = Curve({0.03, 0.05, 0.07});
        measured.R0 = Curve({0.1, 0.02, 0.004});
    }
    CDataSet calculated, measured;
};

TEST_F(ChartCommands, HoldKeepsTheDiagramAsCurvesFourToSevenAndClearRemovesThem)
{
    PlotReflectivity(calculated, measured, 1.54);
    ASSERT_EQ(Chart->Curves[0].size(), 4u);
    ASSERT_EQ(Chart->Curves[1].size(), 3u);
    Chart->Title = "a title";
    drv::Click(form->Button14);
    EXPECT_EQ(Chart->Curves[4].size(), 4u);
    EXPECT_EQ(Chart->Curves[5].size(), 3u);
    EXPECT_EQ(Chart->Curves[5][2].y, 0.004);
    EXPECT_EQ(Chart->CurveNames[4], "simul. R");
    EXPECT_EQ(Chart->CurveNames[5], "meas. R");
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(Chart->Curves[i].empty()) << i;
        EXPECT_EQ(Chart->CurveNames[i], "") << i;
    }
    EXPECT_EQ(Chart->Title, "");
    // Drawn again in the lighter shades of the held curves' colours.
    int light = 0, dark = 0;
    const QImage& picture = Chart->ChartBitmap->Image();
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const TColor c = Chart->ChartBitmap->Canvas()->Pixel(x, y);
            light += c == Chart->PenColors[4];
            dark += c == Chart->PenColors[0];
        }
    EXPECT_GT(light, 50);
    EXPECT_EQ(dark, 0);

    // The next diagram leaves the held curves alone; "Clear" removes them.
    PlotReflectivity(calculated, measured, 1.54);
    EXPECT_EQ(Chart->Curves[4].size(), 4u);
    drv::Click(form->Button15);
    for (int i = 4; i < 8; ++i)
        EXPECT_TRUE(Chart->Curves[i].empty()) << i;
    EXPECT_EQ(Chart->Curves[0].size(), 4u);
}

TEST_F(ChartCommands, ScaleAfterZoomingOutReturnsToTheExtentOfTheData)
{
    PlotReflectivity(calculated, measured, 1.54);
    ASSERT_TRUE(drv::ChoosePopupItem(Chart, "Zoom Out", 200, 100));
    ASSERT_LT(Chart->XMin, 0.02);
    drv::Click(form->Button27);
    EXPECT_EQ(Chart->XMin, 0.02);
    EXPECT_EQ(Chart->XMax, 0.08);
    EXPECT_EQ(Chart->YMin, 0.002);
    EXPECT_EQ(Chart->YMax, 0.5);

    // Without points the y maximum stays at its small positive start.
    for (int i = 0; i < 9; ++i)
        Chart->ClearCurve(i);
    drv::Click(form->Button27);
    EXPECT_EQ(Chart->YMax, 1e-10);
}

TEST_F(ChartCommands, SaveDiagramDataWritesTheTableUnderTheChosenName)
{
    QTemporaryDir dir;
    PlotReflectivity(calculated, measured, 1.54);
    dialogs->QueueFile(dir.path().toStdString() + "/diagram");
    ASSERT_TRUE(drv::ChooseMenuItem(form, "Save diagram data"));
    ASSERT_EQ(dialogs->fileRequests.size(), 1u);
    EXPECT_EQ(dialogs->fileRequests[0].filter, "Text table|*.txt|All files|*.*");
    std::ifstream in(dir.path().toStdString() + "/diagram.txt");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "qz1 R1 qz2 R2 \n"
                          "0.02 0.5 0.03 0.1 \n"
                          "0.04 0.05 0.05 0.02 \n"
                          "0.06 0.01 0.07 0.004 \n"
                          "0.08 0.002 NaN NaN \n");

    // A cancelled dialog writes nothing.
    dialogs->QueueCancel();
    ASSERT_TRUE(drv::ChooseMenuItem(form, "Save diagram data"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

TEST_F(ChartCommands, TheBuildersReadTheAxisTheQz4SwitchAndTheAveragingOfTheWindow)
{
    drv::ClickRadioItem(form->SettingsFrame->RadioGroup2, 1);
    drv::TypeText(form->SimulationFrame->Edit6, "1");
    drv::Click(form->SimulationFrame->CheckBox1);
    const DiagramSettings s = ReadDiagramSettings();
    EXPECT_EQ(s.xAxis, 1);
    EXPECT_TRUE(s.multiplyQz4);
    EXPECT_EQ(s.averaging, "1");

    const double lambda = 1.54;
    PlotReflectivity(calculated, measured, lambda);
    EXPECT_EQ(Chart->XLabel, "alpha");
    EXPECT_FALSE(Chart->LogY);
    ASSERT_EQ(Chart->Curves[1].size(), 3u);
    // The measured set smoothed over one neighbour on each side, drawn against its angle.
    const double alpha = std::asin(0.03 * lambda / (4 * std::numbers::pi)) * 180 / std::numbers::pi;
    EXPECT_NEAR(Chart->Curves[1][0].x, alpha, 1e-12);
    EXPECT_NEAR(Chart->Curves[1][0].y, (0.1 + 0.02) / 2, 1e-15);

    // An averaging text that is no number draws unsmoothed, without a message.
    drv::TypeText(form->SimulationFrame->Edit6, "x");
    PlotReflectivity(calculated, measured, lambda);
    EXPECT_EQ(Chart->Curves[1][0].y, 0.1);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ChartCommands, TheMainWindowShowsADiagramWithAHeldCurve)
{
    PlotReflectivity(calculated, measured, 1.54);
    drv::Click(form->Button14);
    calculated.R0 = Curve({0.6, 0.1, 0.02, 0.005});
    PlotReflectivity(calculated, measured, 1.54);
    drv::Click(form->Button27);
    EXPECT_GT(Chart->Curves[4].size(), 0u);
    EXPECT_TRUE(drv::SavePng(form, "chart-main-window.png"));
}

} // namespace
