/*
 * Builds the about box and the legal-notice dialog. Each constructor only names its form and sets
 * its caption, border style, font and client size, and adds no controls.
 */
#include "gui/shell/AboutBox.h"

using namespace tk;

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
}

TLicenseBox::TLicenseBox(TComponent* owner) : TForm(owner, "TLicenseBox")
{
    SetName("LicenseBox");
    SetCaption("Legal Notice");
    SetBorderStyle(bsSingle);
    TFont font;
    font.Name = "Tahoma";
    font.Height = -13;
    SetFont(font);
    SetClientSize(659, 474);
}
