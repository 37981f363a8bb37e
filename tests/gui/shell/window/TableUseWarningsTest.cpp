// What the tables leave out of a calculation without failing it, shown once for the command: a
// magnetic table that does not reach an energy, a .e tensor whose magnetic part the algorithm
// does not use.

#include "tests/gui/shell/CalculationFixture.h"
#include "tests/support/TableText.h"

#include <complex>
#include <string>
#include <vector>

using namespace tk;

namespace
{

using Texts = std::vector<std::string>;

// The film's (Fe) constants from tables over 650 to 750 eV, its magnetic table only up to
// 705 eV; dichroic mode; scans from 700 to 720 eV in 4 steps.
class TableUseTest : public CalculationTest
{
protected:
    void SetUp() override
    {
        CalculationTest::SetUp();
        WriteTables(650.0, 750.0);
        std::string film = "# Fe magnetic\n";
        for (int E = 650; E <= 705; E += 5)
            film += std::to_string(E) + " -2.0e-4 3.0e-4\n";
        WriteWholeFile(folder / "Fe.m", film);
        for (const char* name : {"Si.m", "vacuum.m"})
            WriteWholeFile(folder / name, "# not magnetic\n650 0 0\n750 0 0\n");
        form->OpticalConstantsFrame->RadioGroup1->SetItemIndex(1); // from the .db tables
        form->SimulationFrame->EditNumberOfPoints->SetText("4");
        form->EScanFrame->Edit15->SetText("700");
        form->EScanFrame->Edit16->SetText("720");
        form->RadioGroup1->SetItemIndex(1); // dichroic
    }

    // Runs a command and returns the messages it showed.
    Texts Shown(TButton* command)
    {
        CurrentState.materials.Clear();
        dialogs->entries.clear();
        for (int curve = 0; curve < 4; ++curve)
            Chart->ClearCurve(curve);
        command->Click();
        return Messages();
    }
};

TEST_F(TableUseTest, AnEnergyOutsideAMagneticTableIsShownOnceForTheCommand)
{
    const std::string table = "Warning: Fe.m covers 650 to 705 eV; ";
    const std::string where =
        ", where the layers of Fe are computed without a magnetic part (ddelta and dbeta 0)";
    struct Case {
        const char* name;
        int magnetisation;
        const char* energy;
        bool scan;
        Texts shown;
    };
    const std::vector<Case> cases = {
        // The scan from 700 to 720 eV in 4 steps; 705 eV, the table's last energy, is inside it.
        {"scan", 1, "710", true, {table + "3 of 5 points lie above it (up to 720 eV)" + where}},
        {"curve", 1, "712", false, {table + "712 eV lies above it" + where}},
        // Guards: an energy inside the table, and no magnetisation.
        {"curve inside", 1, "700", false, {}},
        {"no magnetisation, scan", 0, "710", true, {}},
        {"no magnetisation, curve", 0, "712", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->SettingsFrame->MagnetizationRadioGroup->SetItemIndex(c.magnetisation);
        form->EnergyFrame->Edit1->SetText(c.energy);
        EXPECT_EQ(Shown(c.scan ? form->Button24 : form->Button3), c.shown);
        // The command drew its curves all the same.
        EXPECT_FALSE(Chart->Curves[0].empty());
    }
}

TEST_F(TableUseTest, AMagneticETensorUnderParrattOrZakIsShownOnce)
{
    const auto shown = [](int algorithm) {
        return Texts{"Warning: the dielectric tensor of Fe.e has elements off its diagonal, which "
                     "algorithm = " +
                     std::to_string(algorithm) +
                     " does not use: it takes delta and beta of Fe from the tensor's xx element "
                     "alone, so the magnetic part of the tensor is left out (algorithm = 1 uses "
                     "the whole tensor)"};
    };
    struct Case {
        const char* name;
        bool magnetic;
        int algorithm;
        bool scan;
        Texts shown;
    };
    const std::vector<Case> cases = {
        {"Parratt, curve", true, 0, false, shown(0)},
        {"Zak, curve", true, 2, false, shown(2)},
        {"Parratt, scan", true, 0, true, shown(0)},
        {"Zak, scan", true, 2, true, shown(2)},
        // Guards: the full matrix uses the whole tensor; a tensor without a magnetic part loses
        // nothing.
        {"full matrix, curve", true, 1, false, {}},
        {"full matrix, scan", true, 1, true, {}},
        {"not magnetic, Parratt", false, 0, false, {}},
        {"not magnetic, Zak", false, 2, true, {}},
    };
    form->SettingsFrame->MagnetizationRadioGroup->SetItemIndex(1);
    form->EnergyFrame->Edit1->SetText("710");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::complex<double> q = c.magnetic ? std::complex<double>(3e-4, -2e-4) : 0.0;
        WriteWholeFile(folder / "Fe.e", EpsilonTableText({650.0, 700.0, 750.0}, 2.2e-5, 3.1e-6, q));
        form->SettingsFrame->RadioGroup6->SetItemIndex(c.algorithm);
        EXPECT_EQ(Shown(c.scan ? form->Button24 : form->Button3), c.shown);
        EXPECT_FALSE(Chart->Curves[0].empty());
    }
}

} // namespace
