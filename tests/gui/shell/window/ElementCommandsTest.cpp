#include "gui/shell/materials/MaterialForm.h"
#include "tests/gui/shell/MainWindowFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tk;
namespace drv = tk::driver;

namespace
{

// The main window with the materials window, and a working model of a substrate, a film and the
// ambient whose formulas the tests set.
class ElementCommandsTest : public MainWindowFixture, public ::testing::Test
{
protected:
    void SetUp() override
    {
        Build();
        materials = app->CreateForm<TMaterialForm>();
        CurrentState.layers.Clear();
        for (int i = 0; i < 3; ++i) {
            Schicht<double> layer;
            layer.d = 10.0 * (i + 1);
            layer.sigma = 2.0 + i;
            CurrentState.layers.Add(layer);
        }
        CurrentState.layers[0].layer_db = CString("Si");
        CurrentState.layers[1].layer_db = CString("Fe");
        form->ShowLayerTable(CurrentState.layers);
        // The edits a state read needs (filled by loading a state in the program).
        form->EnergyFrame->Edit1->SetText("1000");
        form->SimulationFrame->Edit2->SetText("0");
    }
    void TearDown() override { TearDownWindows(); }

    void SetFormulas(const char* substrate, double substrateDensity, const char* film,
                     double filmDensity)
    {
        CurrentState.layers[0].layer_material = CString(substrate);
        CurrentState.layers[0].layer_density = substrateDensity;
        CurrentState.layers[1].layer_material = CString(film);
        CurrentState.layers[1].layer_density = filmDensity;
    }
    void Click(TButton* button)
    {
        drv::Click(button);
        drv::ProcessEvents();
    }
    TFrame21* Box() { return form->OpticalConstantsFrame; }
    std::vector<std::string> Symbols() const
    {
        std::vector<std::string> symbols;
        for (int j = 0; j < CurrentState.elementsystems.Count(); ++j)
            symbols.push_back(CurrentState.elementsystems[j].element.Str());
        return symbols;
    }

    TMaterialForm* materials = nullptr;
};

TEST_F(ElementCommandsTest, MaterialToElementsInstallsTheSystemsAndSwitchesToElementMode)
{
    SetFormulas("Si", 2.33, "Fe2O3", 5.24);
    Click(Box()->MaterialToElementsButton);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ((std::vector<std::string>{"Si", "Fe", "O"}), Symbols());
    EXPECT_EQ(0, CurrentState.selectedelement);
    EXPECT_EQ(1, CurrentState.mode);
    EXPECT_TRUE(form->AdvancedReflectivity1->Checked());
    EXPECT_FALSE(form->EasyReflectivity1->Checked());
    // M(Fe2O3) = 2 x 55.845 + 3 x 15.9994 g/mol.
    EXPECT_NEAR(0.0656279, CurrentState.elementsystems[1].layers[1].el_density, 5e-8);
    EXPECT_EQ(0.0, CurrentState.elementsystems[1].layers[0].el_density);
    EXPECT_DOUBLE_EQ(2.33 / 28.0855, CurrentState.elementsystems[0].layers[0].el_density);
}

// After a message (or a model without usable formulas) nothing of the working model changes:
// its systems, its mode, its current element and the menu ticks.
TEST_F(ElementCommandsTest, AFailedConversionChangesNothing)
{
    const std::pair<const char*, std::string> cases[] = {
        {"Fe 2", "Syntax error in material definition in layer 1"},
        {"fe", "Syntax error in material definition in layer 1"},
        {"Fe0", "Syntax error im material description in layer 1"},
        {"Xx2", "Errpr: Element Xx does not exist"},
        {"", "No layer has a chemical formula and a density other than 0; the element systems "
             "are left as they were"},
    };
    ElementLayerSystem previous;
    previous.element = CString("Co");
    for (int i = 0; i < 3; ++i)
        previous.layers.Add(ElementLayer<double>{0.0, 1.0, 2.0, 0.5, CString()});
    CurrentState.elementsystems.Add(previous);
    CurrentState.selectedelement = 0;
    for (const auto& [film, message] : cases) {
        dialogs->entries.clear();
        SetFormulas("", 0.0, film, 3.0);
        // The model as the table gives it back (the read derives the depths).
        ASSERT_TRUE(form->ReadLayerTable());
        const CStateHandler before = CurrentState;
        Click(Box()->MaterialToElementsButton);
        EXPECT_EQ(std::vector<std::string>{message}, Messages()) << film;
        EXPECT_EQ(before, CurrentState) << film;
        EXPECT_TRUE(form->EasyReflectivity1->Checked()) << film;
        EXPECT_FALSE(form->AdvancedReflectivity1->Checked()) << film;
    }
}

// A density variable of cobalt's film layer keeps naming cobalt when a re-parse puts it first;
// the variable of oxygen, gone from the new formula, is dropped.
TEST_F(ElementCommandsTest, ElementFitVariablesFollowTheirElement)
{
    SetFormulas("", 0.0, "FeCoO", 7.0);
    Click(Box()->MaterialToElementsButton);
    ASSERT_EQ((std::vector<std::string>{"Fe", "Co", "O"}), Symbols());
    TFitVariable cobalt;
    cobalt.kind = FitElDensity;
    cobalt.elementindex = 1;
    cobalt.index = 1;
    TFitVariable oxygen = cobalt;
    oxygen.elementindex = 2;
    CurrentState.fitvariables.Add(cobalt);
    CurrentState.fitvariables.Add(oxygen);

    SetFormulas("", 0.0, "CoFe3", 8.0);
    Click(Box()->MaterialToElementsButton);
    ASSERT_EQ((std::vector<std::string>{"Co", "Fe"}), Symbols());
    ASSERT_EQ(1, CurrentState.fitvariables.Count());
    EXPECT_EQ(FitElDensity, CurrentState.fitvariables[0].kind);
    EXPECT_EQ(0, CurrentState.fitvariables[0].elementindex);
    EXPECT_EQ(1, CurrentState.fitvariables[0].index);
}

TEST_F(ElementCommandsTest, PagingWrapsAroundTheSystems)
{
    SetFormulas("Si", 2.33, "FeO", 5.7);
    Click(Box()->MaterialToElementsButton);
    ASSERT_EQ(3, CurrentState.elementsystems.Count());
    std::vector<int> forward;
    for (int k = 0; k < 4; ++k) {
        forward.push_back(CurrentState.selectedelement);
        Click(Box()->NextElementButton);
    }
    EXPECT_EQ((std::vector<int>{0, 1, 2, 0}), forward);
    CurrentState.selectedelement = 0;
    Click(Box()->PreviousElementButton);
    EXPECT_EQ(2, CurrentState.selectedelement);
    Click(Box()->PreviousElementButton);
    EXPECT_EQ(1, CurrentState.selectedelement);
}

TEST_F(ElementCommandsTest, PagingWithoutACurrentElementOrWithoutSystemsDoesNothing)
{
    for (TButton* button : {Box()->NextElementButton, Box()->PreviousElementButton}) {
        CurrentState.elementsystems.Clear();
        CurrentState.selectedelement = -1;
        Click(button);
        EXPECT_EQ(-1, CurrentState.selectedelement);
        // A current index left over from systems that are gone: no wrap modulo 0.
        CurrentState.selectedelement = 0;
        Click(button);
        EXPECT_EQ(0, CurrentState.selectedelement);
    }
}

TEST_F(ElementCommandsTest, DeleteOpticalConstantsCacheEmptiesTheCache)
{
    CurrentState.materials.Add(CMaterialConstants(0));
    CurrentState.materials.Add(CMaterialConstants(1));
    Click(Box()->DeleteCacheButton);
    EXPECT_EQ(0, CurrentState.materials.Count());
}

// "Properties" on the "bulk" row shows layer 0, on the "air" row the last layer; "Ok" writes
// into that layer of the working model.
TEST_F(ElementCommandsTest, PropertiesOpensTheMaterialsWindowOnTheRowsLayer)
{
    SetFormulas("Si", 2.33, "Fe2O3", 5.24);
    ASSERT_EQ(4, form->SchichtEingabe->RowCount());
    const std::pair<int, int> rows[] = {{3, 0}, {2, 1}, {1, 2}};
    for (const auto& [row, layer] : rows) {
        form->SchichtEingabe->SetRow(row);
        ASSERT_TRUE(drv::ChoosePopupItem(form->SchichtEingabe, "Properties")) << row;
        drv::ProcessEvents();
        EXPECT_TRUE(materials->Visible()) << row;
        EXPECT_EQ(layer, materials->LayerIndex) << row;
        EXPECT_EQ(CurrentState.layers[layer].layer_db.Str(), materials->NameEdit->Text()) << row;
        EXPECT_EQ(CurrentState.layers[layer].layer_material.Str(),
                  materials->ChemicalFormulaEdit->Text())
            << row;
        materials->Hide();
    }

    form->SchichtEingabe->SetRow(3);
    form->LayerPropertiesClick(form);
    materials->ChemicalFormulaEdit->SetText("SiO2");
    materials->DensityEdit->SetText("2.2");
    Click(materials->OkButton);
    EXPECT_FALSE(materials->Visible());
    EXPECT_EQ("SiO2", CurrentState.layers[0].layer_material.Str());
    EXPECT_EQ(2.2, CurrentState.layers[0].layer_density);
    EXPECT_EQ("Fe2O3", CurrentState.layers[1].layer_material.Str());
}

// The dialog's index would name another layer once the layers change or another state is
// shown: it is hidden unwritten.
TEST_F(ElementCommandsTest, ChangingTheLayersOrShowingAStateHidesTheDialogUnwritten)
{
    for (int road = 0; road < 3; ++road) {
        SetFormulas("Si", 2.33, "Fe", 7.87);
        form->ShowLayerTable(CurrentState.layers);
        form->SchichtEingabe->SetRow(2);
        form->LayerPropertiesClick(form);
        drv::ProcessEvents();
        ASSERT_TRUE(materials->Visible()) << road;
        materials->ChemicalFormulaEdit->SetText("Co");
        if (road == 0)
            form->AddLayer1Click(form);
        else if (road == 1)
            form->RemoveLayer1Click(form);
        else
            form->WriteStateToGui(CurrentState);
        drv::ProcessEvents();
        EXPECT_FALSE(materials->Visible()) << road;
        for (int i = 0; i < CurrentState.layers.Count(); ++i)
            EXPECT_NE("Co", CurrentState.layers[i].layer_material.Str()) << road << " " << i;
    }
}

} // namespace
