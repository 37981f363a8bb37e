// The diagram builders: which points of the calculated and the corrected, smoothed measured set
// reach which curve, on which axes, and what they leave alone.

#include "gui/views/DiagramBuilders.h"
#include "gui/views/MeasurementCorrection.h"
#include "tests/gui/views/ChartTestSupport.h"
#include "tests/support/ModelBuilders.h"

#include <cmath>
#include <initializer_list>
#include <numbers>
#include <vector>

using namespace tk;

namespace
{

std::vector<std::pair<double, double>> Points(const TChart1& chart, int curve)
{
    std::vector<std::pair<double, double>> out;
    for (const TVector2& p : chart.Curves[curve])
        out.emplace_back(p.x, p.y);
    return out;
}

void ExpectPoints(const TChart1& chart, int curve, const std::vector<std::pair<double, double>>& e)
{
    const auto got = Points(chart, curve);
    ASSERT_EQ(got.size(), e.size()) << "curve " << curve;
    for (std::size_t i = 0; i < e.size(); ++i) {
        EXPECT_NEAR(got[i].first, e[i].first, 1e-12 * (1 + std::fabs(e[i].first)))
            << "curve " << curve << " point " << i;
        EXPECT_NEAR(got[i].second, e[i].second, 1e-12 * (1 + std::fabs(e[i].second)))
            << "curve " << curve << " point " << i;
    }
}

std::vector<std::string> Names(const TChart1& chart)
{
    return {chart.CurveNames.begin(), chart.CurveNames.begin() + 4};
}

class DiagramBuilders : public ChartTest
{
protected:
    void SetUp() override
    {
        ChartTest::SetUp();
        chart->AutoRange = true;
        calculated.qz = Curve({0.01, 0.02, 0.03, 0.04, 0.05});
        calculated.R0 = Curve({0.9, 0.3, 0.05, 0.01, 0.002});
    }
    CDataSet calculated;
    DiagramSettings settings;
};

TEST_F(DiagramBuilders, ApplyMeasurementCorrectionShiftsQzAndScalesEachIntensityOverItsLength)
{
    CDataSet set;
    set.qz = Curve({0.1, 0.2});
    set.R0 = Curve({1, 2});
    set.Rp = Curve({3});
    set.Rm = Curve({4, 5, 6});
    set.A = Curve({0.5, -0.5});
    set.eng = Curve({700, 710});
    ApplyMeasurementCorrection(set, 0.01, 3, -0.5);
    EXPECT_DOUBLE_EQ(set.qz[0], 0.11);
    EXPECT_DOUBLE_EQ(set.qz[1], 0.21);
    EXPECT_EQ(set.R0[0], 1.5);
    EXPECT_EQ(set.R0[1], 4.5);
    EXPECT_EQ(set.Rp.Count(), 1);
    EXPECT_EQ(set.Rp[0], 7.5);
    EXPECT_EQ(set.Rm[2], 16.5);
    EXPECT_EQ(set.A[1], -0.5);
    EXPECT_EQ(set.eng[0], 700);
}

TEST_F(DiagramBuilders, ReflectivityDrawsTheMeasuredSetCorrectedAndSmoothedWithoutChangingIt)
{
    CDataSet measured;
    measured.qz = Curve({0.01, 0.02, 0.03, 0.04});
    measured.R0 = Curve({1.0, 0.4, 0.1, 0.02});
    measured.multiplicator = 2;
    measured.translator = 0.1;
    measured.qztranslation = 0.001;
    const CDataSet original = measured;
    settings.averaging = "1";
    chart->XLabel = "energy";
    PlotReflectivity(*chart, settings, calculated, measured, 1.54);

    EXPECT_EQ(measured, original);
    // 2 (0.1 + R), then each point the mean of itself and its neighbours within the set.
    const double c[4] = {2 * (0.1 + 1.0), 2 * (0.1 + 0.4), 2 * (0.1 + 0.1), 2 * (0.1 + 0.02)};
    ExpectPoints(*chart, 1,
                 {{0.011, (c[0] + c[1]) / 2},
                  {0.021, (c[0] + c[1] + c[2]) / 3},
                  {0.031, (c[1] + c[2] + c[3]) / 3},
                  {0.041, (c[2] + c[3]) / 2}});
    // The calculated set is drawn as it is.
    ExpectPoints(*chart, 0, {{0.01, 0.9}, {0.02, 0.3}, {0.03, 0.05}, {0.04, 0.01}, {0.05, 0.002}});
    EXPECT_TRUE(chart->LogY);
    EXPECT_EQ(chart->XLabel, "qz");
    EXPECT_EQ(chart->YLabel, "R");
    EXPECT_EQ(Names(*chart), (std::vector<std::string>{"simul. R", "meas. R", "", ""}));
    // The ranges are the exact extent of the drawn points.
    EXPECT_DOUBLE_EQ(chart->XMin, 0.01);
    EXPECT_DOUBLE_EQ(chart->XMax, 0.05);
    EXPECT_DOUBLE_EQ(chart->YMin, 0.002);
    EXPECT_DOUBLE_EQ(chart->YMax, (c[0] + c[1]) / 2);
    EXPECT_TRUE(dialogs->entries.empty());
}

TEST_F(DiagramBuilders, OnTheQzAxisOnlyPositiveQzAndIntensitiesAreDrawn)
{
    calculated.qz = Curve({-0.01, 0, 0.01, 0.02, 0.03});
    calculated.R0 = Curve({1, 1, 0, 0.5, -0.2});
    CDataSet measured; // only Rp and Rm: no "meas. R" points, but the legend names it
    measured.qz = Curve({0.01, 0.02});
    measured.Rp = Curve({0.1, 0.2});
    measured.Rm = Curve({0.1, 0.2});
    settings.multiplyQz4 = true;
    PlotReflectivity(*chart, settings, calculated, measured, 1.54);
    ExpectPoints(*chart, 0, {{0.02, 0.5}});
    EXPECT_TRUE(chart->Curves[1].empty());
    EXPECT_EQ(Names(*chart), (std::vector<std::string>{"simul. R", "meas. R", "", ""}));
    EXPECT_FALSE(chart->LogY);

    calculated.Rp = Curve({0.3, 0.3, 0.2, 0.1, 0.0});
    calculated.Rm = Curve({0.3, 0.3, 0.1, 0.0, 0.05});
    calculated.qz = Curve({-0.01, 0, 0.01, 0.02, 0.03});
    PlotDichroic(*chart, settings, calculated, measured, 1.54);
    ExpectPoints(*chart, 0, {{0.01, 0.2}});
    ExpectPoints(*chart, 1, {{0.01, 0.1}});
    ExpectPoints(*chart, 2, {{0.01, 0.1}, {0.02, 0.2}});
    ExpectPoints(*chart, 3, {{0.01, 0.1}, {0.02, 0.2}});
    EXPECT_TRUE(chart->LogY);
    EXPECT_EQ(Names(*chart),
              (std::vector<std::string>{"simul. R+", "simul. R-", "meas. R+", "meas. R-"}));
}

TEST_F(DiagramBuilders, TheAngleAxisDrawsAlphaAndStopsAtAQzWithoutAnAngle)
{
    const double lambda = 1.5406;
    // sin(alpha) = qz lambda / (4 pi): the Bragg relation of specular reflection.
    const auto alpha = [&](double qz) {
        return std::asin(qz * lambda / (4 * std::numbers::pi)) * 180 / std::numbers::pi;
    };
    settings.xAxis = 1;
    CDataSet measured;
    measured.qz = Curve({0.1, 0.2});
    measured.R0 = Curve({0.5, 0.25});
    PlotReflectivity(*chart, settings, calculated, measured, lambda);
    ExpectPoints(*chart, 0,
                 {{alpha(0.01), 0.9},
                  {alpha(0.02), 0.3},
                  {alpha(0.03), 0.05},
                  {alpha(0.04), 0.01},
                  {alpha(0.05), 0.002}});
    ExpectPoints(*chart, 1, {{alpha(0.1), 0.5}, {alpha(0.2), 0.25}});
    EXPECT_EQ(chart->XLabel, "alpha");
    EXPECT_TRUE(dialogs->entries.empty());

    // 2k = 8.157 1/Angstrom: a qz beyond it, on either side, has no angle.
    const QImage picture = chart->Bitmap()->Image().copy();
    for (double beyond : {9.0, -9.0}) {
        dialogs->entries.clear();
        calculated.qz = Curve({0.01, 0.02, beyond, 0.04, 0.05});
        PlotReflectivity(*chart, settings, calculated, measured, lambda);
        EXPECT_EQ(dialogs->Texts(RecordingDialogService::Kind::Message),
                  std::vector<std::string>{"qz-value exceeds maximum"});
        ExpectPoints(*chart, 0, {{alpha(0.01), 0.9}, {alpha(0.02), 0.3}});
        EXPECT_TRUE(chart->Curves[1].empty());
        EXPECT_EQ(chart->Bitmap()->Image(), picture);
    }

    // The asymmetry takes every point: a negative qz is a negative angle.
    calculated.qz = Curve({-0.02, 0.02});
    calculated.A = Curve({-0.1, 0.1});
    PlotAsymmetry(*chart, settings, calculated, CDataSet(), lambda);
    ExpectPoints(*chart, 0, {{-alpha(0.02), -0.1}, {alpha(0.02), 0.1}});
    EXPECT_FALSE(chart->LogY);
    EXPECT_EQ(chart->YLabel, "A");
}

TEST_F(DiagramBuilders, AnAveragingTextThatIsNoWindowDrawsUnsmoothed)
{
    CDataSet measured;
    measured.qz = Curve({0.01, 0.02, 0.03});
    measured.R0 = Curve({1.0, 0.1, 0.01});
    for (const char* text : {"abc", "-1", "", "1.5", "0"}) {
        settings.averaging = text;
        PlotReflectivity(*chart, settings, calculated, measured, 1.54);
        ExpectPoints(*chart, 1, {{0.01, 1.0}, {0.02, 0.1}, {0.03, 0.01}});
    }
    EXPECT_TRUE(dialogs->entries.empty());
    EXPECT_EQ(AveragingWindow("3"), 3);
    EXPECT_EQ(AveragingWindow("-3"), 0);
}

TEST_F(DiagramBuilders, CurvesOfUnequalLengthAreReadOnlyAsFarAsTheShortest)
{
    calculated.R0 = Curve({0.9, 0.3});
    CDataSet measured;
    measured.qz = Curve({0.01, 0.02, 0.03});
    measured.Rp = Curve({0.1});
    measured.Rm = Curve({0.2, 0.3, 0.4, 0.5, 0.6});
    measured.eng = Curve({700, 701});
    measured.R0 = Curve({0.5, 0.4, 0.3, 0.2});
    PlotReflectivity(*chart, settings, calculated, measured, 1.54);
    EXPECT_EQ(chart->Curves[0].size(), 2u);
    EXPECT_EQ(chart->Curves[1].size(), 3u);
    PlotDichroic(*chart, settings, calculated, measured, 1.54);
    EXPECT_EQ(chart->Curves[2].size(), 1u);
    PlotEnergyScan(*chart, settings, measured, measured);
    EXPECT_EQ(chart->Curves[0].size(), 2u);
    EXPECT_EQ(chart->Curves[1].size(), 2u);
    PlotEnergyScanDichroic(*chart, settings, measured, measured);
    EXPECT_EQ(chart->Curves[0].size(), 1u);
    EXPECT_EQ(chart->Curves[1].size(), 2u);
}

TEST_F(DiagramBuilders, HeldCurvesLogXMarkedAreasAndStepsStay)
{
    chart->AddPoint(4, 0.02, 0.5);
    chart->CurveNames[5] = "held";
    chart->LogX = true;
    chart->MarkedAreaCount = 1;
    chart->MarkedAreas[0] = {0.02, 0.03};
    chart->XSteps = 8;
    chart->ShowPoints = true;
    chart->Title = "old";
    PlotReflectivity(*chart, settings, calculated, CDataSet(), 1.54);
    EXPECT_EQ(chart->Curves[4].size(), 1u);
    EXPECT_EQ(chart->CurveNames[5], "held");
    EXPECT_TRUE(chart->LogX);
    EXPECT_EQ(chart->MarkedAreaCount, 1);
    EXPECT_EQ(chart->XSteps, 8);
    EXPECT_TRUE(chart->ShowPoints);
    EXPECT_EQ(chart->Title, "");
}

TEST_F(DiagramBuilders, AnEnergyScanDiagramFitsItsDataExactly)
{
    CDataSet scan;
    scan.eng = Curve({700, 705, 710});
    scan.qz = Curve({0.1, 0.1, 0.1});
    scan.R0 = Curve({1e-3, 5e-3, 2e-3});
    scan.A = Curve({-0.2, 0.1, 0.3});
    CDataSet measured;
    measured.eng = Curve({698, 712});
    measured.qz = Curve({0.1, 0.1});
    measured.R0 = Curve({4e-4, 6e-3});
    measured.A = Curve({-0.4, 0.5});
    PlotEnergyScan(*chart, settings, scan, measured);
    EXPECT_EQ(chart->XMin, 698);
    EXPECT_EQ(chart->XMax, 712);
    EXPECT_EQ(chart->YMin, 4e-4);
    EXPECT_EQ(chart->YMax, 6e-3);
    EXPECT_FALSE(chart->LogY);
    EXPECT_EQ(chart->XLabel, "energy");
    EXPECT_EQ(Names(*chart), (std::vector<std::string>{"simul. R", "meas. R", "", ""}));

    PlotEnergyScanAsymmetry(*chart, settings, scan, measured);
    ExpectPoints(*chart, 0, {{700, -0.2}, {705, 0.1}, {710, 0.3}});
    ExpectPoints(*chart, 1, {{698, -0.4}, {712, 0.5}});
    EXPECT_EQ(chart->YMin, -0.4);
    EXPECT_EQ(chart->YMax, 0.5);
    EXPECT_EQ(chart->YLabel, "A");

    // A measured set without energies draws nothing of it.
    measured.eng = CVector<double>();
    PlotEnergyScan(*chart, settings, scan, measured);
    EXPECT_TRUE(chart->Curves[1].empty());
    EXPECT_EQ(chart->YMax, 5e-3);
}

TEST_F(DiagramBuilders, FitnessDrawsFromZeroAndNeedsTwoGenerations)
{
    PlotReflectivity(*chart, settings, calculated, CDataSet(), 1.54);
    const QImage picture = chart->Bitmap()->Image().copy();
    PlotFitness(*chart, Curve({5}), Curve({1}), Curve({3}));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(chart->Curves[i].empty());
    EXPECT_EQ(chart->Bitmap()->Image(), picture);
    EXPECT_EQ(chart->XLabel, "qz");

    PlotFitness(*chart, Curve({5, 4, 6}), Curve({1, 0.5, 0.2}), Curve({3, 2, 2.5}));
    ExpectPoints(*chart, 0, {{0, 5}, {1, 4}, {2, 6}});
    ExpectPoints(*chart, 1, {{0, 1}, {1, 0.5}, {2, 0.2}});
    ExpectPoints(*chart, 2, {{0, 3}, {1, 2}, {2, 2.5}});
    EXPECT_EQ(Names(*chart), (std::vector<std::string>{"max E.", "min E.", "avg E.", ""}));
    EXPECT_EQ(chart->YMin, 0);
    EXPECT_EQ(chart->YMax, 6);
    EXPECT_EQ(chart->XMin, 0);
    EXPECT_EQ(chart->XMax, 2);
    EXPECT_EQ(chart->YLabel, "F");
    EXPECT_EQ(chart->XLabel, "qz");
    EXPECT_FALSE(chart->LogY);
    EXPECT_NE(chart->Bitmap()->Image(), picture);
}

} // namespace
