#pragma once
// The about box and the legal-notice window, created hidden at start-up and kept until the
// library is unloaded.

#include "gui/shell/toolkit/ExtCtrls.h"
#include "gui/shell/toolkit/Forms.h"
#include "gui/shell/toolkit/Image.h"
#include "gui/shell/toolkit/StdCtrls.h"

#include <string>

class TAboutBox : public tk::TForm
{
public:
    explicit TAboutBox(tk::TComponent* owner);
    ~TAboutBox() override;

    tk::TPanel* Panel1;
    tk::TImage* ProgramIcon;
    tk::TLabel* ProductName;
    tk::TLabel* Version;
    tk::TLabel* Copyright;
    tk::TLabel* Comments;
    tk::TMemo* Memo1;
    tk::TButton* OKButton;

    // "Version:  1.8.1 (build 11)": built from constant numbers, not from the library file.
    static std::string VersionText();

    void OKButtonClick(tk::TObject* Sender);
};

class TLicenseBox : public tk::TForm
{
public:
    explicit TLicenseBox(tk::TComponent* owner);
    ~TLicenseBox() override;

    tk::TMemo* Memo1;
};
