/*
 * Drives the materials dialog through its named edit boxes and buttons. Each test builds a fresh
 * application and dialog in the fixture, opens the dialog on one layer of a small three-layer
 * model as "Properties" does, then reads the boxes or types and clicks before checking the shared
 * CurrentState and the recorded dialogs. The tests cover number text under both decimal
 * separators, read-only boxes, what "Ok" and "Cancel" store, a density that does not parse, an
 * index past the end of the stack, and an offscreen picture of the dialog.
 */
#include "gui/shell/materials/MaterialForm.h"
#include "gui/shell/GuiGlobals.h"
#include "gui/shell/toolkit/Dialogs.h"
#include "gui/shell/toolkit/Forms.h"
#include "gui/shell/toolkit/SysUtils.h"
#include "tests/gui/TestDriver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace tk;
namespace drv = tk::driver;

namespace
{

// The materials window as start-up creates it, one application object per test, with a
// recording dialog service and a fresh working model.
class MaterialFormTest : public ::testing::Test
{
protected:
    // The recording service goes in before the application is made, so anything start-up shows is
    // recorded too. CurrentState is reset so that no earlier test's model reaches this one. The
    // separator is fixed to '.' once the application exists, and tests that need ',' set it
    // themselves.
    void SetUp() override
    {
        dialogs = std::make_shared<RecordingDialogService>();
        previous = SetDialogService(dialogs);
        CurrentState = CStateHandler();
        // argc and argv are members so they stay alive as long as the application that was given
        // them.
        app = std::make_unique<TApplication>(argc, argv);
        app->Initialize();
        SetDecimalSeparator('.');
        form = app->CreateForm<TMaterialForm>();
    }
    void TearDown() override
    {
        // The dialog service, the separator and CurrentState are process-wide, so each is put back
        // for the tests that follow in this executable.
        app->Shutdown();
        app.reset();
        SetDialogService(previous);
        SetDecimalSeparator('.');
        CurrentState = CStateHandler();
    }

    // Substrate "Si", a film "Fe" with a magneto-optic tensor, ambient "vacuum".
    static CStateHandler Model()
    {
        // Layer 0 is the substrate, layer 1 the film every test opens, and layer 2 a default
        // layer. The film's numbers have short exact decimal texts, so the expected box texts can
        // be written out in full.
        CStateHandler state;
        Schicht<double> substrate;
        substrate.layer_db = CString("Si");
        substrate.layer_material = CString("Si");
        substrate.layer_density = 2.33;
        Schicht<double> film;
        film.layer_db = CString("Fe");
        film.d = 123.5;
        film.sigma = 4.25;
        film.delta = 1.5e-5;
        film.beta = -2.25e-7;
        film.ddelta = 3e-6;
        film.dbeta = 0.125;
        film.layer_material = CString("Fe2O3");
        film.layer_density = 5.24;
        // Entry (r, c) becomes 1 + r + 0.5c and -0.25(3r + c) i. For example, (1, 2) gives 3 and
        // -1.25, the sixth entries of the expected arrays.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                film.tensor.e[r][c] = {1.0 + r + 0.5 * c, -0.25 * (3 * r + c)};
        // No box expects 99, so a form that read past the 3 x 3 corner would fail the tensor
        // checks.
        film.tensor.e[3][3] = {99.0, 99.0}; // outside the 3 x 3 part: never shown
        state.layers.Add(substrate);
        state.layers.Add(film);
        state.layers.Add(Schicht<double>());
        return state;
    }

    // Opens the dialog on `index` of `state` as "Properties" does it.
    void Open(const CStateHandler& state, int index)
    {
        // Events are processed after Show so the boxes are settled before a test reads them. "Ok"
        // writes into CurrentState, not into form->State: the last test shrinks CurrentState after
        // opening, and "Ok" then stores nothing.
        form->State = state;
        form->ShowLayer(index);
        form->Show();
        drv::ProcessEvents();
    }

    TEdit* Edit(const std::string& name)
    {
        // A missing box is reported with its name as a non-fatal failure.
        auto* edit = drv::FindAs<TEdit>("MaterialForm." + name);
        EXPECT_NE(edit, nullptr) << name;
        return edit;
    }
    std::string Text(const std::string& name) { return Edit(name)->Text(); }

    std::shared_ptr<RecordingDialogService> dialogs;
    std::shared_ptr<DialogService> previous;
    std::unique_ptr<TApplication> app;
    TMaterialForm* form = nullptr;

private:
    int argc = 1;
    char name[16] = "test_shell";
    char* argv[2] = {name, nullptr};
};

// The names run row by row (xx, xy, xz, yx, ...), so name k belongs to tensor entry (k / 3, k %
// 3), as the loops index it.
const char* const kRealNames[9] = {"ExxEdit", "ExyEdit", "ExzEdit", "EyxEdit", "EyyEdit",
                                   "EyzEdit", "EzxEdit", "EzyEdit", "EzzEdit"};
const char* const kImaginaryNames[9] = {"ExxiEdit", "ExyiEdit", "ExziEdit", "EyxiEdit", "EyyiEdit",
                                        "EyziEdit", "EzxiEdit", "EzyiEdit", "EzziEdit"};

TEST_F(MaterialFormTest, ShowLayerFillsEveryBoxInTheShortestForm)
{
    // Each pass reopens the dialog under the new separator, so every box is formatted again rather
    // than kept from the first pass.
    for (char separator : {'.', ','}) {
        SetDecimalSeparator(separator);
        Open(Model(), 1);
        // Replaces every '.' with the separator of this pass. With ',' for example, "-2.25E-7"
        // becomes "-2,25E-7". Texts without a point, such as "3E-6", stay the same.
        auto local = [separator](std::string text) {
            for (char& ch : text)
                if (ch == '.')
                    ch = separator;
            return text;
        };
        const std::pair<const char*, std::string> boxes[] = {
            {"NameEdit", "Fe"},
            {"ThicknessEdit", local("123.5")},
            {"RoughnessEdit", local("4.25")},
            {"DeltaEdit", local("1.5E-5")},
            {"BetaEdit", local("-2.25E-7")},
            {"DeltamEdit", "3E-6"},
            {"BetamEdit", local("0.125")},
            {"ChemicalFormulaEdit", "Fe2O3"},
            {"DensityEdit", local("5.24")},
        };
        for (const auto& [box, text] : boxes)
            EXPECT_EQ(text, Text(box)) << box << " " << separator;
        // Entry (r, c) holds 1 + r + c/2 - i (3r + c)/4.
        const char* real[9] = {"1", "1.5", "2", "2", "2.5", "3", "3", "3.5", "4"};
        const char* imaginary[9] = {"0",     "-0.25", "-0.5",  "-0.75", "-1",
                                    "-1.25", "-1.5",  "-1.75", "-2"};
        // k = 4 is entry (1, 1): 1 + 1 + 0.5 = 2.5 and -0.25 x 4 = -1, the fifth entries of both
        // arrays.
        for (int k = 0; k < 9; ++k) {
            EXPECT_EQ(local(real[k]), Text(kRealNames[k])) << kRealNames[k];
            EXPECT_EQ(local(imaginary[k]), Text(kImaginaryNames[k])) << kImaginaryNames[k];
        }
    }
}

// Numbers of 15 significant digits with a sign and an exponent: every number box shows the whole
// text, which reads back as the model's number (the boxes write 15 digits).
TEST_F(MaterialFormTest, EveryNumberBoxShowsItsWholeNumber)
{
    CStateHandler state = Model();
    Schicht<double>& film = state.layers[1];
    film.d = 123.456789012345;
    film.sigma = 4.56789012345678;
    film.delta = -2.24999999999999e-5;
    film.beta = 3.12345678901234e-7;
    film.ddelta = -1.23456789012345e-6;
    film.dbeta = 9.87654321098765e-8;
    film.layer_density = 7.87412345678901;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            film.tensor.e[r][c] = {-(1.23456789012345 + r + 0.25 * c) * 1e-5,
                                   -(9.87654321098765 - r - 0.5 * c) * 1e-7};
    Open(state, 1);
    // The box text must parse, and it must equal exactly the value rounded to 15 digits. A box
    // that cut 123.456789012345 to fewer digits would read back as a different double.
    const auto expectShown = [](const char* box, double value) {
        const std::string shown =
            drv::ShownEditText(drv::FindAs<TEdit>("MaterialForm." + std::string(box)));
        double read = 0.0;
        EXPECT_TRUE(TryStrToFloat(shown, read)) << box << ": \"" << shown << "\"";
        // The number to 15 significant digits, rounded by the C library.
        char digits[40];
        std::snprintf(digits, sizeof digits, "%.15g", value);
        EXPECT_EQ(read, std::strtod(digits, nullptr)) << box << ": \"" << shown << "\"";
    };
    expectShown("ThicknessEdit", film.d);
    expectShown("RoughnessEdit", film.sigma);
    expectShown("DeltaEdit", film.delta);
    expectShown("BetaEdit", film.beta);
    expectShown("DeltamEdit", film.ddelta);
    expectShown("BetamEdit", film.dbeta);
    expectShown("DensityEdit", film.layer_density);
    for (int k = 0; k < 9; ++k) {
        expectShown(kRealNames[k], film.tensor.e[k / 3][k % 3].real());
        expectShown(kImaginaryNames[k], film.tensor.e[k / 3][k % 3].imag());
    }
}

TEST_F(MaterialFormTest, ALayerWithoutTensorShowsZeroInAllEighteenBoxes)
{
    // The film is opened first, so the tensor boxes must be overwritten with "0" for the substrate
    // rather than keep the film's numbers.
    Open(Model(), 1);
    Open(Model(), 0);
    EXPECT_EQ("Si", Text("NameEdit"));
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ("0", Text(kRealNames[k])) << kRealNames[k];
        EXPECT_EQ("0", Text(kImaginaryNames[k])) << kImaginaryNames[k];
    }
}

TEST_F(MaterialFormTest, OnlyFormulaAndDensityAreEditableAndOkIsTheDefault)
{
    const std::vector<std::string> editable = {"ChemicalFormulaEdit", "DensityEdit"};
    std::vector<std::string> names = {
        "NameEdit",   "ThicknessEdit", "RoughnessEdit",       "DeltaEdit",  "BetaEdit",
        "DeltamEdit", "BetamEdit",     "ChemicalFormulaEdit", "DensityEdit"};
    names.insert(names.end(), std::begin(kRealNames), std::end(kRealNames));
    names.insert(names.end(), std::begin(kImaginaryNames), std::end(kImaginaryNames));
    for (const std::string& box : names) {
        const bool shouldEdit = box == editable[0] || box == editable[1];
        EXPECT_EQ(!shouldEdit, Edit(box)->ReadOnly()) << box;
    }
    EXPECT_EQ("Material Settings", form->Caption());
    auto* ok = drv::FindAs<TButton>("MaterialForm.OkButton");
    auto* cancel = drv::FindAs<TButton>("MaterialForm.CancelButton");
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ("Ok", ok->Caption());
    EXPECT_EQ("Cancel", cancel->Caption());
    EXPECT_TRUE(ok->Default());
    EXPECT_FALSE(cancel->Default());
}

// "Ok" stores formula and density only: the thickness typed into its box is not read back.
TEST_F(MaterialFormTest, OkStoresFormulaAndDensityOnlyAndHides)
{
    // Under ',' the typed "5,17" must be read as 5.17. The thickness is changed to show that "Ok"
    // ignores it.
    SetDecimalSeparator(',');
    CurrentState = Model();
    Open(CurrentState, 1);
    Edit("ThicknessEdit")->SetText("999");
    // The box is emptied first so the typed text replaces the shown formula instead of joining it.
    Edit("ChemicalFormulaEdit")->SetText("");
    drv::TypeText(Edit("ChemicalFormulaEdit"), "Fe3O4");
    Edit("DensityEdit")->SetText("");
    drv::TypeText(Edit("DensityEdit"), "5,17");
    drv::Click(drv::FindAs<TButton>("MaterialForm.OkButton"));

    // A fresh model with only the two fields changed: comparing the whole state shows that nothing
    // else moved, the thickness included.
    CStateHandler expected = Model();
    expected.layers[1].layer_material = CString("Fe3O4");
    expected.layers[1].layer_density = 5.17;
    EXPECT_EQ(expected, CurrentState);
    EXPECT_FALSE(form->Visible());
    EXPECT_TRUE(dialogs->entries.empty());
}

TEST_F(MaterialFormTest, ADensityThatIsNoNumberStoresNothingAndKeepsTheDialogOpen)
{
    CurrentState = Model();
    Open(CurrentState, 1);
    Edit("ChemicalFormulaEdit")->SetText("FeO");
    // The formula "FeO" is valid, yet it must not be stored either: a failed density stores
    // nothing at all.
    Edit("DensityEdit")->SetText("abc");
    drv::Click(drv::FindAs<TButton>("MaterialForm.OkButton"));
    EXPECT_EQ(std::vector<std::string>{"'abc' is not a valid floating point value"},
              dialogs->Texts(RecordingDialogService::Kind::Exception));
    EXPECT_EQ(Model(), CurrentState);
    EXPECT_TRUE(form->Visible());
}

TEST_F(MaterialFormTest, CancelAndAnIndexNamingNoLayerStoreNothing)
{
    CurrentState = Model();
    Open(CurrentState, 1);
    Edit("ChemicalFormulaEdit")->SetText("Co");
    Edit("DensityEdit")->SetText("8.9");
    drv::Click(drv::FindAs<TButton>("MaterialForm.CancelButton"));
    EXPECT_EQ(Model(), CurrentState);
    EXPECT_FALSE(form->Visible());

    // The model lost its film while the dialog was open on layer 2.
    Open(CurrentState, 2);
    // Shrinking CurrentState after the dialog opened leaves index 2 past its end. The copy taken
    // next is what "Ok" must leave as it is, with no dialog shown.
    CurrentState.layers.SetSize(2, Schicht<double>());
    const CStateHandler shrunk = CurrentState;
    Edit("ChemicalFormulaEdit")->SetText("Co");
    Edit("DensityEdit")->SetText("8.9");
    drv::Click(drv::FindAs<TButton>("MaterialForm.OkButton"));
    EXPECT_EQ(shrunk, CurrentState);
    EXPECT_FALSE(form->Visible());
    EXPECT_TRUE(dialogs->entries.empty());
}

// The dialog as a user sees it; the picture is written next to the test for a look by eye.
TEST_F(MaterialFormTest, RendersOffscreen)
{
    Open(Model(), 1);
    // The picture's width equals the client width, and its height is at least the client height.
    const QImage picture = drv::Grab(form);
    EXPECT_EQ(form->ClientWidth(), picture.width());
    EXPECT_GE(picture.height(), form->ClientHeight());
    EXPECT_TRUE(drv::SavePng(form, "material-settings.png"));
}

} // namespace
