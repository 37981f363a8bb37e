#pragma once
// A main window with its script window, small models and the steps the script tests share.

#include "tests/gui/shell/MainWindowFixture.h"

#include "gui/shell/chart/Chart1.h"
#include "gui/shell/script/ScriptWindow.h"
#include "gui/shell/toolkit/RichEdit.h"

#include <string>
#include <vector>

inline Schicht<double> ModelLayer(double d, const char* db, double delta, double beta, double sigma)
{
    Schicht<double> l;
    l.d = d;
    l.layer_db = CString(db);
    l.delta = delta;
    l.beta = beta;
    l.sigma = sigma;
    return l;
}

// Substrate "Si", a 50 Angstrom film "Fe", "vacuum" on top; Cu K-alpha (8048 eV), energy-scan
// qz 0.1 / Angstrom, slices of 2 to 3 Angstrom.
inline CStateHandler ThreeLayerModel()
{
    CStateHandler s;
    s.layers.Add(ModelLayer(0.0, "Si", 7.6e-6, 1.7e-7, 3.0));
    s.layers.Add(ModelLayer(50.0, "Fe", 1e-5, 2e-6, 4.5));
    s.layers.Add(ModelLayer(0.0, "vacuum", 0.0, 0.0, 0.0));
    s.lambda = 1.54056;
    s.engscanqz = 0.1;
    s.minlayerthickness = 2.0;
    s.maxlayerthickness = 3.0;
    s.gradientscale = 1.0;
    return s;
}

class ScriptWindowFixture : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_NE(ScriptWindow, nullptr);
        ASSERT_NE(Chart, nullptr);
        window = ScriptWindow;
    }

    // Shows the state with these two scripts in the window.
    void ShowModel(CStateHandler s, const std::vector<std::string>& defaultScript,
                   const std::vector<std::string>& beforeScript)
    {
        for (const std::string& line : defaultScript)
            s.defaultscriptline.Add(CString(line));
        for (const std::string& line : beforeScript)
            s.scriptline.Add(CString(line));
        // The window refuses a map axis of fewer than 2 points.
        s.mapparameters.n1 = 10;
        s.mapparameters.n2 = 10;
        form->WriteStateToGui(s);
    }

    // The memo's lines after its first line "Debug Window".
    std::vector<std::string> MemoOutput() const
    {
        std::vector<std::string> lines = Items(window->Memo1->Lines());
        EXPECT_FALSE(lines.empty());
        if (!lines.empty()) {
            EXPECT_EQ(lines.front(), "Debug Window");
            lines.erase(lines.begin());
        }
        return lines;
    }
    void ClearMemo()
    {
        window->Memo1->Lines()->Clear();
        window->Memo1->Lines()->Add("Debug Window");
    }

    // Opens the script window, shows the tab and presses Execute.
    void ExecuteOnTab(int tab)
    {
        tk::driver::ChooseMenuItem(form, "Open Script Window");
        window->PageControl1->SetActivePageIndex(tab);
        tk::driver::Click(window->Execute);
    }

    std::vector<std::string> TableCells() const
    {
        std::vector<std::string> cells;
        for (int r = 0; r < form->SchichtEingabe->RowCount(); ++r)
            for (int c = 0; c < form->SchichtEingabe->ColCount(); ++c)
                cells.push_back(form->SchichtEingabe->Cells(c, r));
        return cells;
    }

    TScriptWindow* window = nullptr;
};
