#include "gui/shell/window/AboutBox.h"

#include "gui/shell/ControlFactory.h"
#include "gui/shell/GuiGlobals.h"

using namespace tk;

namespace
{

// The program icon: a thin-film stack on a substrate with an incoming and a specularly
// reflected beam, on the panel's colour (the picture shows no background of its own).
void PaintProgramIcon(TCanvas* c)
{
    c->Brush.Style = bsSolid;
    c->Brush.Color = clBtnFace;
    c->FillRect({0, 0, 100, 100});
    const TColor layers[] = {RGBColor(70, 110, 180), RGBColor(200, 150, 60), RGBColor(70, 110, 180),
                             RGBColor(200, 150, 60)};
    int y = 58;
    for (TColor colour : layers) {
        c->Brush.Color = colour;
        c->FillRect({8, y, 92, y + 6});
        y += 6;
    }
    c->Brush.Color = RGBColor(120, 120, 130);
    c->FillRect({8, y, 92, 92});
    c->Pen.Color = RGBColor(200, 30, 30);
    c->Pen.Width = 3;
    c->MoveTo(12, 14);
    c->LineTo(50, 56);
    c->LineTo(88, 14);
}

const char* const kDevelopers = "The Ombrix developers\n"
                                "\n"
                                "Reflectivity engine, fits and numerics\n"
                                "Graphical user interface\n"
                                "Console program and file formats";

const char* const kLegalNotice =
    "Ombrix - simulation and fitting of specular X-ray reflectivity\n"
    "\n"
    "Grant of rights\n"
    "Ombrix may be used, copied and passed on for research and teaching, free of charge, "
    "provided that this notice stays with every copy. Results obtained with Ombrix may be "
    "published freely.\n"
    "\n"
    "Sources of the fit algorithms\n"
    "- Downhill simplex: J. A. Nelder and R. Mead, Computer Journal 7 (1965) 308-313.\n"
    "- Simplex with simulated annealing: S. Kirkpatrick, C. D. Gelatt and M. P. Vecchi, "
    "Science 220 (1983) 671-680, applied to the downhill simplex.\n"
    "- Levenberg-Marquardt with bounds: the projected method of C. Kanzow, N. Yamashita and "
    "M. Fukushima, J. Comput. Appl. Math. 172 (2004) 375-397, with the damping rule of "
    "H. B. Nielsen (IMM-REP-1999-05).\n"
    "- Evolutionary fit: a genetic algorithm with elite, parents, mixing and mutation.\n"
    "- Random numbers: the Mersenne Twister of M. Matsumoto and T. Nishimura, ACM Trans. "
    "Model. Comput. Simul. 8 (1998) 3-30.\n"
    "\n"
    "Ombrix uses Lua 5.1 (MIT licence), GNU MPFR (LGPL), Eigen (MPL 2.0) and Qt 6 (LGPL), each "
    "under its own licence.\n"
    "\n"
    "No warranty\n"
    "Ombrix is provided \"as is\", without warranty of any kind, express or implied, including "
    "but not limited to the warranties of merchantability, fitness for a particular purpose and "
    "noninfringement. Calculated and fitted results must be checked by the user.\n"
    "\n"
    "Limitation of liability\n"
    "In no event shall the authors or copyright holders be liable for any claim, damages or "
    "other liability, whether in an action of contract, tort or otherwise, arising from, out of "
    "or in connection with the software or the use or other dealings in the software.";

} // namespace

TAboutBox::TAboutBox(TComponent* owner) : TForm(owner, "TAboutBox")
{
    SetName("AboutBox");
    SetCaption("About");
    SetBorderStyle(bsDialog);
    Position = poScreenCenter;
    TFont font;
    font.Height = -14;
    SetFont(font);
    SetClientSize(375, 367);

    Panel1 = new TPanel(this);
    Panel1->SetName("Panel1");
    Panel1->SetParent(this);
    Panel1->SetBounds(8, 8, 356, 306);
    Panel1->SetBevelInner(bvRaised);
    Panel1->SetBevelOuter(bvLowered);

    ProgramIcon = new TImage(this);
    ProgramIcon->SetName("ProgramIcon");
    ProgramIcon->SetParent(Panel1);
    ProgramIcon->SetBounds(8, 8, 100, 100);
    ProgramIcon->Bitmap()->SetSize(100, 100);
    PaintProgramIcon(ProgramIcon->Canvas());

    ProductName = place::Label(this, Panel1,
                               "Ombrix - simulation and fitting of\n"
                               "X-ray reflectivity of thin-film stacks",
                               116, 16, "ProductName");
    Version = place::Label(this, Panel1, "", 116, 64, "Version");
    Copyright =
        place::Label(this, Panel1, "Copyright \xC2\xA9 the Ombrix developers", 8, 120, "Copyright");
    Comments = place::Label(this, Panel1, "Programming: the Ombrix developers", 8, 144, "Comments");
    Memo1 = new TMemo(this);
    Memo1->SetName("Memo1");
    Memo1->SetParent(Panel1);
    Memo1->SetBounds(8, 170, 340, 128);
    Memo1->SetReadOnly(true);
    Memo1->setFrameStyle(QFrame::NoFrame);
    Memo1->SetText(kDevelopers);

    OKButton = place::Button(this, this, "OKButton", "OK", 150, 326, 75, 30);
    OKButton->SetDefault(true);
    OKButton->ModalResult = mrOk;
    OKButton->OnClick = [this](TObject* s) { OKButtonClick(s); };

    Version->SetCaption(VersionText());
    Version->adjustSize();
    AboutBox = this;
}

TAboutBox::~TAboutBox()
{
    if (AboutBox == this)
        AboutBox = nullptr;
}

std::string TAboutBox::VersionText()
{
    const int major = 1, minor = 8, release = 1, build = 11;
    return "Version:  " + std::to_string(major) + "." + std::to_string(minor) + "." +
           std::to_string(release) + " (build " + std::to_string(build) + ")";
}

void TAboutBox::OKButtonClick(TObject*)
{
    Hide();
}

TLicenseBox::TLicenseBox(TComponent* owner) : TForm(owner, "TLicenseBox")
{
    SetName("LicenseBox");
    SetCaption("Legal Notice");
    SetBorderStyle(bsSingle);
    Position = poMainFormCenter;
    TFont font;
    font.Name = "Tahoma";
    font.Height = -13;
    SetFont(font);
    SetClientSize(659, 474);

    Memo1 = new TMemo(this);
    Memo1->SetName("Memo1");
    Memo1->SetParent(this);
    Memo1->SetBounds(8, 8, 641, 458);
    Memo1->SetReadOnly(true);
    Memo1->SetScrollBars(ssVertical);
    Memo1->SetText(kLegalNotice);
    LicenseBox = this;
}

TLicenseBox::~TLicenseBox()
{
    if (LicenseBox == this)
        LicenseBox = nullptr;
}
