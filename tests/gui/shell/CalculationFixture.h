#pragma once
// The main window showing a small film model, with a working directory of its own for the
// optical-constant tables and the files the commands write.

#include "tests/gui/shell/MainWindowFixture.h"
#include "tests/support/TempFolder.h"

#include "gui/shell/GuiGlobals.h"
#include "gui/shell/chart/Chart1.h"

#include "engine/numbers/Units.h"

#include <cstdio>
#include <string>
#include <vector>

// An 80 A film (index 1) on a substrate (index 0) under vacuum (index 2), sharp interfaces, at
// 8048 eV; energy scan 700-720 eV in 4 steps at qz 0.1; map 800-900 eV x 0.01-0.3 1/A, 3 x 2.
inline CStateHandler FilmState()
{
    CStateHandler s;
    s.lambda = kHc / 8048.0;
    s.qzmax = 0.5;
    s.numberofpoints = 200;
    s.resolution = 0.0;
    s.engscanqz = 0.1;
    s.engscanmin = 700.0;
    s.engscanmax = 720.0;
    s.mapparameters.min1 = 800.0;
    s.mapparameters.max1 = 900.0;
    s.mapparameters.min2 = 0.01;
    s.mapparameters.max2 = 0.3;
    s.mapparameters.n1 = 3;
    s.mapparameters.n2 = 2;
    s.minlayerthickness = 0.1;
    s.maxlayerthickness = 10.0;
    s.gradientscale = 1.0;
    s.fitqzmax = 10.0;
    s.evo_population = 50;
    Schicht<double> substrate;
    substrate.delta = 7.6e-6;
    substrate.beta = 1.75e-7;
    substrate.layer_db = CString("Si");
    Schicht<double> film;
    film.d = 80.0;
    film.delta = 2.2e-5;
    film.beta = 3.1e-6;
    film.layer_db = CString("Fe");
    Schicht<double> ambient;
    ambient.layer_db = CString("vacuum");
    s.layers.Add(substrate);
    s.layers.Add(film);
    s.layers.Add(ambient);
    CDataSet calculationSet;
    calculationSet.energy = 8048.0;
    s.datasets.Add(calculationSet);
    return s;
}

// A .db table "E delta beta" at the given energies (eV): delta and beta rise linearly with the
// energy from the given values at the first energy, so a scan sees them change.
inline void WriteDbTable(const std::filesystem::path& file, const std::vector<double>& energies,
                         double delta, double beta)
{
    std::string text = "# test table\n";
    for (double e : energies) {
        char line[96];
        const double f = 1.0 + (e - energies.front()) * 1e-3;
        std::snprintf(line, sizeof line, "%.4f %.6e %.6e\n", e, delta * f, beta * f);
        text += line;
    }
    WriteWholeFile(file, text);
}

class CalculationTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        WorkingDirectory = folder.path().string();
        form->WriteStateToGui(FilmState());
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        tk::SetCurrentDir(previousDirectory);
    }

    // Tables of the three layers' materials covering [emin, emax] in 1 eV steps.
    void WriteTables(double emin, double emax)
    {
        std::vector<double> energies;
        for (double e = emin; e <= emax; e += 1.0)
            energies.push_back(e);
        WriteDbTable(folder / "Si.db", energies, 7.6e-6, 1.75e-7);
        WriteDbTable(folder / "Fe.db", energies, 2.2e-5, 3.1e-6);
        WriteDbTable(folder / "vacuum.db", energies, 0.0, 0.0);
    }

    // The window read as a command reads it.
    CStateHandler WindowState()
    {
        CStateHandler state;
        EXPECT_TRUE(form->ReadStateFromGui(state, 1));
        return state;
    }

    std::vector<std::string> MemoLines() const
    {
        std::vector<std::string> lines;
        tk::TStrings* memo = form->DebugFrame->Memo1->Lines();
        for (int i = 0; i < memo->Count(); ++i)
            lines.push_back(memo->Strings(i));
        return lines;
    }

    // The x or y values of a chart curve.
    static std::vector<double> CurveX(int curve)
    {
        std::vector<double> x;
        for (const TVector2& p : Chart->Curves[curve])
            x.push_back(p.x);
        return x;
    }
    static std::vector<double> CurveY(int curve)
    {
        std::vector<double> y;
        for (const TVector2& p : Chart->Curves[curve])
            y.push_back(p.y);
        return y;
    }

    TempFolder folder{"ombrix-calc"};
    std::string previousDirectory = std::filesystem::current_path().string();
};
