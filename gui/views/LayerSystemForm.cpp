#include "gui/views/LayerSystemForm.h"

#include "engine/numbers/Units.h"
#include "gui/shell/toolkit/Dialogs.h"
#include "gui/shell/toolkit/SysUtils.h"
#include "gui/views/ReflDetails.h"
#include "gui/views/SVGCanvas.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <utility>

using namespace tk;

namespace
{

constexpr double kPi = std::numbers::pi;

// Pixels of a coordinate that is known to be finite, truncated toward zero and kept inside a
// range where the conversion to int is defined.
int ToPixel(double v)
{
    return static_cast<int>(std::clamp(v, -1.0e6, 1.0e6));
}

// Heights per layer are counted, w = z_i + k step, so the loop ends also where 0.1 Angstrom is
// below the spacing of doubles; a layer thicker than 10 000 Angstrom gets this many equal steps.
constexpr int kMaxStepsPerLayer = 100000;

} // namespace

TLayerSystem::TLayerSystem(TComponent* owner) : TForm(owner, "TLayerSystem")
{
    SetName("LayerSystem");
    SetCaption("LayerSystem");
    TFont font;
    font.Name = "Tahoma";
    SetFont(font);
    SetClientSize(615, 680);
    // Opened over the main window, whose place the user chose.
    Position = poMainFormCenter;
    std::fill(std::begin(rtrace), std::end(rtrace), 1.0);

    Image1 = new TImage(this);
    Image1->SetName("Image1");
    Image1->SetParent(this);
    Image1->SetBounds(0, 0, 361, 441);
    Image1->Bitmap()->SetSize(361, 441);

    RadioGroup1 = new TRadioGroup(this);
    RadioGroup1->SetName("RadioGroup1");
    RadioGroup1->SetParent(this);
    RadioGroup1->SetBounds(376, 16, 201, 185);
    RadioGroup1->SetCaption("Display");
    for (const char* item :
         {"Full Wave", "Full Wave Amplitude + Damping", "Incoming wave", "Reflected wave",
          "Incoming Amplitude + Damping ", "Reflected Amplitude + Damping ", "Standing wave part"})
        RadioGroup1->Items()->Add(item);
    RadioGroup1->SetItemIndexSilent(0);
    RadioGroup1->OnClick = [this](TObject* s) { RadioGroup1Click(s); };

    Label2 = new TLabel(this);
    Label2->SetName("Label2");
    Label2->SetParent(this);
    Label2->SetBounds(376, 208, 230, 112);

    auto scrollBar = [this](const char* name, int top, int max, int position) {
        auto* bar = new TScrollBar(this);
        bar->SetName(name);
        bar->SetParent(this);
        bar->SetBounds(376, top, 177, 17);
        bar->SetMax(max);
        bar->SetPageSize(0);
        bar->SetPositionSilent(position);
        return bar;
    };
    auto label = [this](const char* name, const char* caption, int top) {
        auto* l = new TLabel(this);
        l->SetName(name);
        l->SetParent(this);
        l->SetCaption(caption);
        l->SetBounds(559, top, 56, 17);
        return l;
    };
    ScrollBar1 = scrollBar("ScrollBar1", 328, 1000, 0);
    q = label("q", "qz", 328);
    ScrollBar2 = scrollBar("ScrollBar2", 360, 1000, 0);
    Label1 = label("Label1", "phase", 360);
    ScrollBar3 = scrollBar("ScrollBar3", 392, 10000, 10);
    Label3 = label("Label3", "Amplitude", 392);
    ScrollBar1->OnChange = [this](TObject* s) { ScrollBar1Change(s); };
    ScrollBar2->OnChange = [this](TObject* s) { ScrollBar2Change(s); };
    ScrollBar3->OnChange = [this](TObject* s) { ScrollBar3Change(s); };

    Button1 = new TButton(this);
    Button1->SetName("Button1");
    Button1->SetParent(this);
    Button1->SetBounds(376, 424, 201, 17);
    Button1->SetCaption("Export To SVG (file: layers.svg)");
    Button1->OnClick = [this](TObject* s) { Button1Click(s); };

    OnResize = [this](TObject* s) { FormResize(s); };
}

void TLayerSystem::Redraw()
{
    DrawLayerSystem(this, state);
}

void TLayerSystem::ScrollBar1Change(TObject*)
{
    qz = double(ScrollBar1->Position()) / ScrollBar1->Max();
    Redraw();
}

void TLayerSystem::ScrollBar2Change(TObject*)
{
    phase = double(ScrollBar2->Position()) / ScrollBar2->Max() * 2.0 * kPi;
    Redraw();
}

void TLayerSystem::ScrollBar3Change(TObject*)
{
    amplitude = double(ScrollBar3->Position()) / ScrollBar3->Max() * 1000.0;
    Redraw();
}

void TLayerSystem::RadioGroup1Click(TObject*)
{
    Redraw();
}

void TLayerSystem::FormResize(TObject*)
{
    Redraw();
}

void TLayerSystem::Button1Click(TObject*)
{
    svgfile = "layers.svg";
    Redraw();
}

void DrawLayerSystem(TLayerSystem* window, const CStateHandler& s)
{
    TLayerSystem& w = *window;
    if (&s != &w.state)
        w.state = s;
    const std::string svgfile = std::exchange(w.svgfile, std::string());
    const int N = w.state.layers.Count();
    if (N < 1)
        return; // nothing to draw, and no file

    // The band colours: the same generator restarted from seed 114 at every drawing, three draws
    // per layer in layer order, so layer i keeps its colour whatever the state. A generator of
    // our own: the C library's rand() also serves the scripts' math.random.
    std::minstd_rand generator(114);

    TImage* image = w.Image1;
    const int W = image->Width();
    const int H = image->Height();
    if (image->Bitmap()->Width() != W || image->Bitmap()->Height() != H)
        image->Bitmap()->SetSize(W, H);
    TCanvas* canvas = image->Canvas();
    CSVGCanvas svg(canvas);
    if (!svgfile.empty())
        svg.OpenSvg(svgfile, W, H);

    svg.fill = RGBColor(255, 255, 255);
    svg.FillRect(0, 0, W, H);

    const CReflDetails details(w.state, w.qz);
    const bool angle = !std::isnan(details.theta);
    std::string info = "Energy   " + FloatToStr(kHc / w.state.lambda) + " eV" +
                       "\nresolution   0" + "\nsigma polarization" + "\nphase  " +
                       FloatToStr(w.phase) + "\namplitude  " + FloatToStr(w.amplitude) +
                       "\nqz     " + FloatToStr(w.qz) + " A";
    info += "\nphi     " +
            (angle ? FloatToStr(details.theta * 180.0 / kPi) + " \u00b0" : std::string("n/a"));
    // Only a reflectivity that has a pixel (finite, above 0) enters the trace and gets the cross.
    const bool drawableR = angle && std::isfinite(details.R) && details.R > 0.0;
    if (drawableR && w.qz >= 0.0 && w.qz * 199.0 < 200.0)
        w.rtrace[int(w.qz * 199.0)] = details.R;
    info += "\nR    " + (angle ? FloatToStr(details.R) : std::string("n/a"));
    w.Label2->SetCaption(info);

    const std::vector<double>& z = details.z;
    const double z0 = z[0];
    const double zN = z[std::size_t(N)];
    // Heights to pixels: [z_0, z_N] onto [H - 20, 20], the substrate at the bottom.
    auto Y = [&](double height) {
        return (H - 20) + (height - z0) / (zN - z0) * (20.0 - (H - 20));
    };
    const bool heights = zN > z0 && std::isfinite(zN - z0);

    for (int i = 0; i < N; ++i) {
        const unsigned r1 = unsigned(generator()), r2 = unsigned(generator()),
                       r3 = unsigned(generator());
        if (!heights)
            continue;
        const double y1 = Y(z[std::size_t(i)]);
        const double y2 = Y(z[std::size_t(i) + 1]);
        svg.fill = TColor(r1 % 255 + (r2 % 255) * 256 + (r3 % 255) * 65536);
        svg.FillRect(30, y1, 230, y2);
        canvas->Brush.Style = bsClear;
        svg.TextOut(35, (y1 + y2) / 2 - 7, w.state.layers[i].layer_db.Str());
        const std::complex<double> kz = details.kz[std::size_t(i)];
        svg.TextOut(235, (y1 + y2) / 2 - 7,
                    "kz=" + FloatToStrF(kz.real(), ffExponent, 2, 1) + " + I* " +
                        FloatToStrF(kz.imag(), ffExponent, 2, 1));
    }

    if (heights) {
        using C = std::complex<double>;
        const C I(0.0, 1.0);
        const C e = std::exp(I * w.phase);
        const int item = w.RadioGroup1->ItemIndex();
        bool penDown = false; // the next finite point continues the polyline
        for (int i = 0; i < N; ++i) {
            const double lower = z[std::size_t(i)];
            const double upper = z[std::size_t(i) + 1];
            if (!(upper > lower))
                continue;
            const double step = std::max(0.1, (upper - lower) / kMaxStepsPerLayer);
            const C in0 = details.incoming[std::size_t(i)];
            const C ref0 = details.reflected[std::size_t(i)];
            const C kz = details.kz[std::size_t(i)];
            // The standing-wave part's direction is that of the incoming amplitude (0/0 where it
            // is zero, and such points are passed over below).
            const C stAmplitude = in0 / std::abs(in0) * std::abs(ref0);
            for (int k = 0; k < kMaxStepsPerLayer; ++k) {
                const double height = lower + k * step;
                if (!(height < upper))
                    break;
                const C down = std::exp(-I * kz * height) * e;
                const C in = 40.0 * in0 * down;
                const C ref = 40.0 * ref0 * std::exp(I * kz * height) * e;
                double v = 0.0;
                switch (item) {
                case 1:
                    v = std::abs(in + ref);
                    break;
                case 2:
                    v = in.real();
                    break;
                case 3:
                    v = ref.real();
                    break;
                case 4:
                    v = std::abs(in) * std::abs(in);
                    break;
                case 5:
                    v = std::abs(ref) * std::abs(ref);
                    break;
                case 6:
                    v = (ref + 40.0 * stAmplitude * down).real();
                    break;
                default:
                    v = (in + ref).real();
                }
                const double x = w.amplitude * v + 130;
                const double y = Y(height);
                if (!std::isfinite(x) || !std::isfinite(y)) {
                    penDown = false; // the curve breaks here
                    continue;
                }
                if (penDown)
                    svg.LineTo(x, y);
                else
                    svg.MoveTo(x, y);
                penDown = true;
                // The zero line of the curve, on the screen only.
                canvas->SetPixel(130, ToPixel(y), RGBColor(128, 128, 128));
            }
        }
    }

    // The reflectivity trace and the cross at the present qz, on the form's own canvas below the
    // image (neither on the image nor in the file).
    TCanvas* formCanvas = w.Canvas();
    formCanvas->FillRect(TRect{20, 450, 420, 750});
    formCanvas->MoveTo(20, 450);
    for (int j = 0; j < 200; ++j) {
        if (w.rtrace[j] == 1.0)
            continue;
        if (!(w.rtrace[j] > 0.0) || !std::isfinite(w.rtrace[j]))
            w.rtrace[j] = 1.0;
        formCanvas->LineTo(20 + 2 * j, ToPixel(450 - 10 * std::log(w.rtrace[j])));
    }
    if (drawableR) {
        const double x = 20 + 400 * w.qz;
        const double y = 450 - 10 * std::log(details.R);
        const int offsets[9][2] = {{0, 0}, {1, 0},  {-1, 0}, {0, 1}, {0, -1},
                                   {2, 0}, {-2, 0}, {0, 2},  {0, -2}};
        for (const auto& o : offsets)
            formCanvas->SetPixel(ToPixel(x + o[0]), ToPixel(y + o[1]), RGBColor(255, 0, 0));
    }

    if (!svg.CloseSvg())
        ShowMessage("Error: Could not write to file " + svgfile);
}
