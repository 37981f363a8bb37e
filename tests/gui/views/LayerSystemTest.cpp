// The "LayerSystem" window driven as a user drives it: its controls, the info text, the trace and
// the cross, the band colours, the export of layers.svg and a picture of the window.

#include "gui/shell/toolkit/Dialogs.h"
#include "gui/shell/toolkit/SysUtils.h"
#include "gui/views/LayerSystemForm.h"
#include "tests/gui/TestDriver.h"
#include "tests/gui/views/ViewsTestSupport.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UnprivilegedFileAccess.h"

#include <QImage>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

using namespace tk;
using namespace viewstest;
namespace drv = tk::driver;

namespace
{

constexpr double kPi = std::numbers::pi;

class LayerSystemWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dialogs = std::make_shared<RecordingDialogService>();
        previous = SetDialogService(dialogs);
        separator = DecimalSeparator();
        window = new TLayerSystem(Application);
    }
    void TearDown() override
    {
        delete window;
        SetDecimalSeparator(separator);
        SetDialogService(previous);
    }

    // The info text's lines.
    std::vector<std::string> InfoLines() const
    {
        std::vector<std::string> lines;
        std::string text = window->Label2->Caption();
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        lines.push_back(text.substr(start));
        return lines;
    }
    TColor FormPixel(int x, int y) { return window->Canvas()->Pixel(x, y); }
    TColor ImagePixel(int x, int y) { return window->Image1->Canvas()->Pixel(x, y); }

    std::shared_ptr<RecordingDialogService> dialogs;
    std::shared_ptr<DialogService> previous;
    char separator = '.';
    TLayerSystem* window = nullptr;
};

// The elements of an SVG file as an XML reader sees them.
struct SvgContents {
    bool wellFormed = false;
    std::string error;
    std::vector<std::string> rectFills;
    std::vector<double> firstRect; // x, y, width, height
    std::vector<std::string> texts;
    std::vector<std::vector<double>> lines; // x1, y1, x2, y2
};

SvgContents ReadSvg(const std::filesystem::path& path)
{
    SvgContents svg;
    QXmlStreamReader xml(QString::fromStdString(ReadWholeFile(path)));
    auto number = [&](const char* name) {
        return xml.attributes().value(QString(name)).toString().toDouble();
    };
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"rect") {
            svg.rectFills.push_back(xml.attributes().value("fill").toString().toStdString());
            if (svg.firstRect.empty())
                svg.firstRect = {number("x"), number("y"), number("width"), number("height")};
        } else if (xml.name() == u"text") {
            svg.texts.push_back(xml.readElementText().trimmed().toStdString());
        } else if (xml.name() == u"line") {
            svg.lines.push_back({number("x1"), number("y1"), number("x2"), number("y2")});
        }
    }
    svg.wellFormed = !xml.hasError();
    svg.error = xml.errorString().toStdString();
    return svg;
}

// The band colour of layer i: seed 114, three draws per layer in layer order, each channel the
// draw modulo 255, red first.
TColor BandColour(int layer)
{
    std::minstd_rand generator(114);
    unsigned draws[3] = {};
    for (int i = 0; i <= layer; ++i)
        for (unsigned& d : draws)
            d = unsigned(generator());
    return RGBColor(int(draws[0] % 255), int(draws[1] % 255), int(draws[2] % 255));
}

// The pixel row of the middle of layer i's band (two layers or more): heights from -40 in the
// substrate to 40 into the ambient, mapped onto rows H - 20 .. 20.
int BandMiddle(const CStateHandler& state, int i, int H = 441)
{
    const int N = state.layers.Count();
    std::vector<double> z = {-40.0, 0.0};
    for (int j = 1; j + 1 < N; ++j)
        z.push_back(z.back() + state.layers[j].d);
    z.push_back(z.back() + 40.0);
    const double middle = (z[std::size_t(i)] + z[std::size_t(i) + 1]) / 2.0;
    return int((H - 20) + (middle - z.front()) / (z.back() - z.front()) * (20.0 - (H - 20)));
}

TEST_F(LayerSystemWindow, IsBuiltHiddenWithItsControlsAndInitialValues)
{
    EXPECT_EQ(window->Name(), "LayerSystem");
    EXPECT_EQ(window->Caption(), "LayerSystem");
    EXPECT_EQ(window->ClientWidth(), 615);
    EXPECT_EQ(window->ClientHeight(), 680);
    EXPECT_EQ(window->Font().Name, "Tahoma");
    EXPECT_FALSE(window->Visible());
    struct Place {
        const char* name;
        int left, top, width, height;
    };
    for (const Place& p :
         {Place{"Image1", 0, 0, 361, 441}, Place{"RadioGroup1", 376, 16, 201, 185},
          Place{"ScrollBar1", 376, 328, 177, 17}, Place{"ScrollBar2", 376, 360, 177, 17},
          Place{"ScrollBar3", 376, 392, 177, 17}, Place{"Button1", 376, 424, 201, 17}}) {
        auto* c = drv::FindAs<TControl>(std::string("LayerSystem.") + p.name);
        ASSERT_NE(c, nullptr) << p.name;
        EXPECT_EQ(c->Left(), p.left) << p.name;
        EXPECT_EQ(c->Top(), p.top) << p.name;
        EXPECT_EQ(c->Width(), p.width) << p.name;
        EXPECT_EQ(c->Height(), p.height) << p.name;
    }
    EXPECT_EQ(window->Label2->Left(), 376);
    EXPECT_EQ(window->Label2->Top(), 208);
    EXPECT_EQ(window->q->Caption(), "qz");
    EXPECT_EQ(window->Label1->Caption(), "phase");
    EXPECT_EQ(window->Label3->Caption(), "Amplitude");
    EXPECT_EQ(window->Button1->Caption(), "Export To SVG (file: layers.svg)");
    EXPECT_EQ(window->RadioGroup1->Caption(), "Display");
    const std::vector<std::string> items = {
        "Full Wave",         "Full Wave Amplitude + Damping", "Incoming wave",
        "Reflected wave",    "Incoming Amplitude + Damping ", "Reflected Amplitude + Damping ",
        "Standing wave part"};
    ASSERT_EQ(window->RadioGroup1->Items()->Count(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(window->RadioGroup1->Items()->Strings(i), items[std::size_t(i)]);
    EXPECT_EQ(window->RadioGroup1->ItemIndex(), 0);
    EXPECT_EQ(window->ScrollBar1->Max(), 1000);
    EXPECT_EQ(window->ScrollBar2->Max(), 1000);
    EXPECT_EQ(window->ScrollBar3->Max(), 10000);
    EXPECT_EQ(window->ScrollBar1->Position(), 0);
    EXPECT_EQ(window->ScrollBar2->Position(), 0);
    EXPECT_EQ(window->ScrollBar3->Position(), 10);
    EXPECT_EQ(window->qz, 0.1);
    EXPECT_EQ(window->phase, 0.0);
    EXPECT_EQ(window->amplitude, 1.0);
    for (double r : window->rtrace)
        EXPECT_EQ(r, 1.0);
    EXPECT_EQ(window->svgfile, "");
    EXPECT_EQ(window->state.layers.Count(), 0);
}

TEST_F(LayerSystemWindow, TheScrollBarsSetQzPhaseAndAmplitude)
{
    DrawLayerSystem(window, Stack({Si(), Vacuum()}));
    window->ScrollBar1->SetPosition(250);
    window->ScrollBar2->SetPosition(500);
    window->ScrollBar3->SetPosition(20);
    EXPECT_DOUBLE_EQ(window->qz, 0.25);
    EXPECT_DOUBLE_EQ(window->phase, kPi);
    EXPECT_DOUBLE_EQ(window->amplitude, 2.0);
    const auto lines = InfoLines();
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[3], "phase  " + FloatToStr(kPi));
    EXPECT_EQ(lines[4], "amplitude  2");
    EXPECT_EQ(lines[5], "qz     0.25 A");
}

TEST_F(LayerSystemWindow, TheInfoTextInBothDecimalSeparators)
{
    const double lambda = 12398.326 / 1000.0; // 1000 eV
    const CStateHandler state = Stack({Si(), Vacuum()}, lambda);
    const double k = 2.0 * kPi / lambda;
    const double theta = std::asin(0.1 / (2.0 * k)) * 180.0 / kPi;
    for (char sep : {'.', ','}) {
        SCOPED_TRACE(std::string("separator ") + sep);
        SetDecimalSeparator(sep);
        DrawLayerSystem(window, state);
        const auto lines = InfoLines();
        ASSERT_EQ(lines.size(), 8u);
        EXPECT_EQ(lines[0], "Energy   1000 eV");
        EXPECT_EQ(lines[1], "resolution   0");
        EXPECT_EQ(lines[2], "sigma polarization");
        EXPECT_EQ(lines[3], "phase  0");
        EXPECT_EQ(lines[4], "amplitude  1");
        EXPECT_EQ(lines[5], std::string("qz     0") + sep + "1 A");
        ASSERT_EQ(lines[6].rfind("phi     ", 0), 0u);
        ASSERT_EQ(lines[6].substr(lines[6].size() - 3), " \u00b0");
        EXPECT_NEAR(StrToFloat(lines[6].substr(8, lines[6].size() - 11)), theta, 1e-12 * theta);
        ASSERT_EQ(lines[7].rfind("R    ", 0), 0u);
        // Fresnel reflectivity of the substrate at this qz, well below 1 and above 0.
        const double R = StrToFloat(lines[7].substr(5));
        EXPECT_GT(R, 0.0);
        EXPECT_LT(R, 1.0);
    }
}

TEST_F(LayerSystemWindow, BeyondTheAngleCriterionShowsNotAvailableAndKeepsTheTrace)
{
    TempFolder dir("ombrix-layers");
    CurrentDirectory here(dir.path());
    DrawLayerSystem(window, Stack({Si(), Vacuum()}, 1.54)); // sets the trace cell of qz 0.1
    double before[200];
    std::copy(std::begin(window->rtrace), std::end(window->rtrace), before);
    EXPECT_NE(before[19], 1.0);
    // 200 Angstrom: 2k = 0.0628 / Angstrom, below qz = 0.1.
    window->RadioGroup1->SetItemIndexSilent(6); // "Standing wave part": 0/0 everywhere
    window->svgfile = "layers.svg";
    DrawLayerSystem(window, Stack({Si(), Fe(50.0), Vacuum()}, 200.0));
    const auto lines = InfoLines();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[6], "phi     n/a");
    EXPECT_EQ(lines[7], "R    n/a");
    for (int j = 0; j < 200; ++j)
        EXPECT_EQ(window->rtrace[j], before[j]) << j;
    // No cross anywhere in the trace area.
    for (int y = 450; y < 680; ++y)
        for (int x = 15; x < 425; ++x)
            ASSERT_NE(FormPixel(x, y), clRed) << x << ", " << y;
    // The bands are drawn with zero kz; the curve has no finite point.
    const SvgContents svg = ReadSvg(dir / "layers.svg");
    ASSERT_TRUE(svg.wellFormed) << svg.error;
    EXPECT_EQ(svg.rectFills.size(), 4u);
    EXPECT_TRUE(svg.lines.empty());
    EXPECT_EQ(svg.texts.at(1), "kz=0.0E+0 + I* 0.0E+0");
    const std::string text = ReadWholeFile(dir / "layers.svg");
    EXPECT_EQ(text.find("nan"), std::string::npos);
    EXPECT_EQ(text.find("inf"), std::string::npos);
}

TEST_F(LayerSystemWindow, QzOneStoresTheLastTraceCellAndPutsTheCrossAtX420)
{
    const CStateHandler state = Stack({Si(), Vacuum()}, 1.54);
    DrawLayerSystem(window, state);
    window->ScrollBar1->SetPosition(1000);
    ASSERT_EQ(window->qz, 1.0);
    // Fresnel at qz = 1 / Angstrom, from kz^2 = kz0^2 - k^2 (2 delta - delta^2 + ...).
    const double k = 2.0 * kPi / 1.54;
    const std::complex<double> u(-Si().delta, Si().beta);
    const std::complex<double> kz1 = std::sqrt(0.25 + k * k * (2.0 * u + u * u));
    const double R = std::norm((0.5 - kz1) / (0.5 + kz1));
    EXPECT_NEAR(window->rtrace[199], R, 1e-10 * R);
    const int y = int(450 - 10 * std::log(R));
    for (auto [dx, dy] :
         {std::pair{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}, {2, 0}, {-2, 0}, {0, 2}, {0, -2}})
        EXPECT_EQ(FormPixel(420 + dx, y + dy), clRed) << dx << ", " << dy;
    EXPECT_NE(FormPixel(421, y + 1), clRed);
    EXPECT_NE(FormPixel(423, y), clRed);
}

TEST_F(LayerSystemWindow, TheTraceKeepsEveryCellForTheLifeOfTheWindow)
{
    DrawLayerSystem(window, Stack({Si(), Vacuum()}, 1.54));
    window->ScrollBar1->SetPosition(300); // qz 0.3: cell 59
    const double r19 = window->rtrace[19];
    const double r59 = window->rtrace[59];
    EXPECT_NE(r19, 1.0);
    EXPECT_NE(r59, 1.0);
    EXPECT_LT(r59, r19); // Fresnel falls as qz^-4
    // Another state: earlier cells stay.
    DrawLayerSystem(window, Stack({Si(), Fe(100.0), Vacuum()}, 1.54));
    EXPECT_EQ(window->rtrace[19], r19);
    EXPECT_NE(window->rtrace[59], r59);
    int set = 0;
    for (double r : window->rtrace)
        set += r != 1.0;
    EXPECT_EQ(set, 2);
    // The trace line passes through the stored points.
    EXPECT_EQ(FormPixel(20 + 2 * 19, int(450 - 10 * std::log(r19))), clBlack);
    // A one-layer stack (R = 0) adds no trace point and no cross.
    window->qz = 0.5;
    DrawLayerSystem(window, Stack({Vacuum()}, 1.54));
    EXPECT_EQ(InfoLines().at(7), "R    0");
    EXPECT_EQ(window->rtrace[99], 1.0);
}

TEST_F(LayerSystemWindow, EveryLayerKeepsItsBandColourAtEveryDrawing)
{
    const CStateHandler three = Stack({Si(), Fe(100.0), Al2O3(100.0), Vacuum()}, 1.54);
    const CStateHandler five =
        Stack({Si(), Fe(60.0), Al2O3(60.0), Fe(60.0), Al2O3(60.0), Vacuum()}, 1.54);
    // Band middles at x = 225, between the name and the kz label and clear of the curve.
    auto bandColours = [&](const CStateHandler& state) {
        std::vector<TColor> colours;
        for (int i = 0; i < state.layers.Count(); ++i)
            colours.push_back(ImagePixel(225, BandMiddle(state, i)));
        return colours;
    };
    DrawLayerSystem(window, three);
    const auto first = bandColours(three);
    DrawLayerSystem(window, three);
    EXPECT_EQ(bandColours(three), first);
    DrawLayerSystem(window, five);
    const auto other = bandColours(five);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(first[std::size_t(i)], BandColour(i)) << i;
        EXPECT_EQ(other[std::size_t(i)], BandColour(i)) << i;
    }
    EXPECT_NE(first[0], first[1]);
}

TEST_F(LayerSystemWindow, OneExportWritesLayersSvgAndTheNextRedrawNothing)
{
    TempFolder dir("ombrix-layers");
    CurrentDirectory here(dir.path());
    const CStateHandler state =
        Stack({Si(), {100.0, 2.2e-5, 3.2e-6, 0.0, "A<B&C"}, Al2O3(30.5), Vacuum()}, 1.54);
    DrawLayerSystem(window, state);
    EXPECT_FALSE(std::filesystem::exists(dir / "layers.svg"));
    drv::Click(window->Button1);
    EXPECT_EQ(window->svgfile, "");
    const SvgContents svg = ReadSvg(dir / "layers.svg");
    ASSERT_TRUE(svg.wellFormed) << svg.error;
    // White over the whole image, then one band per layer.
    ASSERT_EQ(svg.rectFills.size(), 5u);
    EXPECT_EQ(svg.rectFills[0], "#FFFFFF");
    EXPECT_EQ(svg.firstRect, (std::vector<double>{0, 0, 361, 441}));
    // Name and kz of every layer; the ambient's kz is qz / 2 = 0.05 and real.
    ASSERT_EQ(svg.texts.size(), 8u);
    EXPECT_EQ(svg.texts[2], "A<B&C");
    EXPECT_EQ(svg.texts[7], "kz=5.0E-2 + I* 0.0E+0");
    // One polyline from the substrate up to the ambient: every line starts where the one before
    // ended, so n points give n - 1 lines; about 0.1 Angstrom a point over 210.5 Angstrom.
    ASSERT_FALSE(svg.lines.empty());
    for (std::size_t i = 1; i < svg.lines.size(); ++i) {
        ASSERT_EQ(svg.lines[i][0], svg.lines[i - 1][2]) << i;
        ASSERT_EQ(svg.lines[i][1], svg.lines[i - 1][3]) << i;
    }
    EXPECT_NEAR(double(svg.lines.size()), 2105.0 - 1.0, 4.0);
    EXPECT_DOUBLE_EQ(svg.lines.front()[1], 441.0 - 20.0); // z_0 at the bottom
    EXPECT_GT(svg.lines.back()[3], 20.0);
    EXPECT_LT(svg.lines.back()[3], 21.0);
    // The next redraws write nothing.
    std::filesystem::remove(dir / "layers.svg");
    drv::ClickRadioItem(window->RadioGroup1, 1);
    window->ScrollBar1->SetPosition(20);
    EXPECT_FALSE(std::filesystem::exists(dir / "layers.svg"));
    EXPECT_TRUE(dialogs->Texts(RecordingDialogService::Kind::Message).empty());
}

TEST_F(LayerSystemWindow, AFolderThatCannotBeWrittenShowsTheMessageAndKeepsTheOldFile)
{
    TempFolder dir("ombrix-layers");
    CurrentDirectory here(dir.path());
    const std::string old = "<svg>an older picture</svg>\n";
    WriteWholeFile(dir / "layers.svg", old);
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read |
                                                 std::filesystem::perms::owner_exec);
    DrawLayerSystem(window, Stack({Si(), Fe(100.0), Vacuum()}, 1.54));
    {
        UnprivilegedFileAccess unprivileged;
        ASSERT_TRUE(unprivileged.Bound());
        drv::Click(window->Button1);
    }
    EXPECT_EQ(dialogs->Texts(RecordingDialogService::Kind::Message),
              std::vector<std::string>{"Error: Could not write to file layers.svg"});
    EXPECT_EQ(ReadWholeFile(dir / "layers.svg"), old);
    EXPECT_EQ(window->svgfile, "");
    // The picture was drawn all the same.
    EXPECT_EQ(ImagePixel(225, BandMiddle(window->state, 0)), BandColour(0));
}

TEST_F(LayerSystemWindow, WithoutLayersNothingIsDrawnOrWritten)
{
    TempFolder dir("ombrix-layers");
    CurrentDirectory here(dir.path());
    window->SetClientSize(640, 700); // a resize before any state was given
    drv::Click(window->Button1);
    EXPECT_EQ(window->Label2->Caption(), "");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_EQ(window->svgfile, "");
    for (int y = 0; y < 441; y += 20)
        for (int x = 0; x < 361; x += 20)
            ASSERT_EQ(ImagePixel(x, y), clWhite);
}

TEST_F(LayerSystemWindow, AVeryThickLayerIsDrawnInBoundedSteps)
{
    TempFolder dir("ombrix-layers");
    CurrentDirectory here(dir.path());
    window->svgfile = "layers.svg";
    // A lossless film above its critical angle keeps a finite field all through (an absorbing
    // one's would overflow over 1e9 Angstrom and be passed over).
    DrawLayerSystem(window, Stack({Si(), {1e9, 2.2e-5, 0.0, 0.0, "Fe"}, Vacuum()}, 1.54));
    const std::string text = ReadWholeFile(dir / "layers.svg");
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = text.find("<line ", at)) != std::string::npos; ++at)
        ++lines;
    // 400 points in the substrate, at most 100 000 in the film and 400 in the ambient.
    EXPECT_LE(lines, 400u + 100000u + 400u);
    EXPECT_GE(lines, 100000u);
    EXPECT_EQ(text.substr(text.size() - 6), "</svg>");
}

TEST_F(LayerSystemWindow, APictureOfTheWindowWithAThreeLayerStack)
{
    const CStateHandler state = Stack({Si(3.0), Fe(120.0, 4.0), Al2O3(45.0, 3.0), Vacuum()}, 1.54);
    window->Show();
    DrawLayerSystem(window, state);
    window->ScrollBar1->SetPosition(60); // qz 0.06, above the critical angles
    window->ScrollBar3->SetPosition(20); // amplitude 2
    drv::ProcessEvents();
    const QImage picture = drv::Grab(window);
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(drv::SavePng(window, "layersystem.png"));
    // Every band shows its colour in the picture of the window.
    for (int i = 0; i < 4; ++i) {
        const TColor band = BandColour(i);
        EXPECT_EQ(picture.pixelColor(225, BandMiddle(state, i)),
                  QColor(GetRValue(band), GetGValue(band), GetBValue(band)))
            << i;
    }
    window->Hide();
}

} // namespace
