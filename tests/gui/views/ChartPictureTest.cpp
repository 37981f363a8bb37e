// The chart as a user sees it: a reflectivity diagram of an iron film on silicon beside its
// measurement, a held curve of a thinner film and a marked area, with the Properties dialog
// open. The pictures are written for inspection (chart-diagram.png, chart-properties.png).

#include "gui/views/DiagramBuilders.h"
#include "tests/gui/TestDriver.h"
#include "tests/gui/views/ChartTestSupport.h"

#include <complex>
#include <numbers>

using namespace tk;
namespace drv = tk::driver;

namespace
{

// Specular reflectivity of one film (delta, beta, thickness d in Angstrom) on a substrate in
// vacuum, from the Airy sum of the two interfaces (Fresnel coefficients of the normal wave-vector
// components), at momentum transfer qz in 1/Angstrom.
double FilmReflectivity(double qz, double lambda, double d)
{
    using C = std::complex<double>;
    const double k = 2 * std::numbers::pi / lambda;
    const auto kz = [&](double delta, double beta) {
        return std::sqrt(C(qz * qz / 4 - 2 * k * k * delta, 2 * k * k * beta));
    };
    const C k0 = qz / 2, k1 = kz(2.2e-5, 2.8e-6), k2 = kz(7.6e-6, 1.7e-7);
    const C r01 = (k0 - k1) / (k0 + k1), r12 = (k1 - k2) / (k1 + k2);
    const C phase = std::exp(C(0, 2) * k1 * d);
    return std::norm((r01 + r12 * phase) / (1.0 + r01 * r12 * phase));
}

using ChartPicture = ChartTest;

TEST_F(ChartPicture, AReflectivityDiagramWithAHeldCurveAndAMarkedAreaAndItsDialog)
{
    form->SetCaption("Chart");
    form->SetClientSize(480, 300);
    TPForm1* dialog = new TPForm1(form);
    const double lambda = 1.5406;
    const auto diagram = [&](double d, CDataSet& measured) {
        CDataSet calculated;
        for (int i = 1; i <= 300; ++i) {
            const double qz = i * 0.3 / 300;
            calculated.qz.Add(qz);
            calculated.R0.Add(FilmReflectivity(qz, lambda, d));
            if (i % 6 == 0) {
                // A "measurement": the model with a little ripple of counting noise.
                measured.qz.Add(qz);
                measured.R0.Add(FilmReflectivity(qz, lambda, d) * (1 + 0.15 * std::sin(i * 1.7)));
            }
        }
        DiagramSettings settings;
        PlotReflectivity(*chart, settings, calculated, measured, lambda);
    };
    CDataSet thinner, measured;
    diagram(150, thinner);
    chart->CopyCurve(0, 4);
    chart->CurveNames[4] = "150 A held";
    diagram(200, measured);
    chart->Title = "Fe 200 A on Si";
    ASSERT_TRUE(drv::ChoosePopupItem(chart, "Mark Area"));
    drv::MouseDown(chart, 200, 100);
    drv::MouseMove(chart, 250, 110, ssLeft);
    drv::MouseUp(chart, 250, 110);
    ASSERT_TRUE(drv::ChoosePopupItem(chart, "Mark Area"));
    chart->Redraw();
    ASSERT_TRUE(drv::ChoosePopupItem(chart, "Properties"));
    ASSERT_TRUE(dialog->Visible());

    const auto count = [&](TColor colour) {
        int n = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                n += ChartPixel(x, y) == colour;
        return n;
    };
    EXPECT_GT(count(chart->PenColors[0]), 300); // the calculated curve
    EXPECT_GT(count(chart->PenColors[1]), 100); // the measurement
    EXPECT_GT(count(chart->PenColors[4]), 300); // the held curve
    EXPECT_GT(count(RGBColor(170, 170, 255)), 50);
    EXPECT_TRUE(ShowsText(W - 135, 2, "simul. R", ChartFont(7), chart->BackgroundColor));
    EXPECT_TRUE(ShowsText(W - 135, 12 * 4 + 2, "150 A held", ChartFont(7), chart->BackgroundColor));
    EXPECT_TRUE(drv::SavePng(form, "chart-diagram.png"));
    EXPECT_TRUE(drv::SavePng(dialog, "chart-properties.png"));
}

} // namespace
