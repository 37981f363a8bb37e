// The "Dataset" box: the list with its active and fit marks, the editor, "Activate", "Delete",
// "Fit", the measurement-range box and the edits made in the editor.

#include "tests/gui/shell/MainWindowFixture.h"
#include "tests/support/TempFolder.h"

#include "engine/model/StateFile.h"

#include <QLineEdit>
#include <QTest>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using namespace tk;
namespace drv = tk::driver;

namespace
{

CDataSet Set(const char* title, double energy)
{
    CDataSet set;
    set.title = CString(title);
    set.energy = energy;
    return set;
}

// Each test works on the shared CurrentState and the form's "Dataset" box. After changing
// CurrentState directly, a test must call ShowDatasetList so the list reflects it, while Select,
// the buttons and Commit act through the driver as a user would.
class DatasetListTest : public MainWindowTest
{
protected:
    // Data sets 0 "Empty" to count - 1 ("set 1", ...), energies 1000, 1100, ...; `active`
    // is activated as the user does it.
    void MakeSets(int count, int active)
    {
        // Cleared first so the count and indices match the new sets exactly, whatever an earlier
        // case left behind.
        CurrentState.datasets.Clear();
        for (int i = 0; i < count; ++i)
            CurrentState.datasets.Add(
                Set(i == 0 ? "Empty" : ("set " + std::to_string(i)).c_str(), 1000.0 + 100.0 * i));
        // Reset to 0 before the list is shown; the click on Button20 below then makes `active` the
        // active set the way the user does it.
        CurrentState.activedatasetindex = 0;
        form->ShowDatasetList();
        Select(active);
        drv::Click(Frame()->Button20);
    }
    TFrame9* Frame() const { return form->DatasetFrame; }
    void Select(int i) { drv::ChooseListItem(Frame()->DataList, i); }
    std::vector<std::string> Entries() const { return Items(Frame()->DataList->Items()); }
    // Read from the state, not the list, so a test can check the model apart from the marks the
    // list adds.
    std::vector<std::string> Titles() const
    {
        std::vector<std::string> titles;
        for (int i = 0; i < CurrentState.datasets.Count(); ++i)
            titles.push_back(CurrentState.datasets[i].title.Str());
        return titles;
    }
    // Keys carry a leading blank, as in " Title"; without it the lookup finds no row.
    std::string Shown(const char* key) const { return Frame()->DataListEditor->Values(key); }
    // Returns whether the driver could commit the value; whether the set took it is checked
    // separately.
    bool Commit(const char* key, const std::string& value)
    {
        return drv::CommitValue(Frame()->DataListEditor, key, value);
    }
};

TEST_F(DatasetListTest, TheListMarksTheActiveSetAndTheSetsThatTakePartInFits)
{
    MakeSets(4, 2);
    // The `active` field gives the "(Fit)" mark; activedatasetindex, set by MakeSets, gives
    // "(active)". Set 2 carries both.
    CurrentState.datasets[2].active = 1;
    CurrentState.datasets[3].active = 1;
    // Needed because the fields were changed behind the list's back; the selected index 2 must
    // survive this refill.
    form->ShowDatasetList();
    EXPECT_EQ(Entries(),
              (std::vector<std::string>{"Empty", "set 1", "set 2 (active) (Fit)", "set 3 (Fit)"}));
    // The selection survives the refill.
    EXPECT_EQ(Frame()->DataList->ItemIndex(), 2);
}

TEST_F(DatasetListTest, TheEditorShowsTheSelectedSetsValuesAndItsCurves)
{
    CDataSet measured = Set("Fe 707 eV", 707.25);
    measured.resolution = 0.002;
    measured.multiplicator = 2.5;
    measured.translator = -1e-7;
    measured.qztranslation = 0.001;
    measured.polarization.SetRay1FromName("left");
    measured.file = CString("/data/fe.dat");
    for (double q : {0.1, 0.2, 0.3}) {
        measured.qz.Add(q);
        measured.R0.Add(1e-3);
        measured.Rp.Add(1e-3);
        measured.Rm.Add(1e-3);
    }
    CurrentState.datasets.Add(measured);
    form->ShowDatasetList();
    Select(1);
    // Calls the click handler directly so the editor is filled from the selected entry 1.
    form->DataListClick(Frame()->DataList);
    EXPECT_EQ(Shown(" Title"), "Fe 707 eV");
    EXPECT_EQ(Shown(" Energy"), "707.25");
    EXPECT_EQ(Shown(" Resolution"), "0.002");
    EXPECT_EQ(Shown(" Multiplicator"), "2.5");
    // The translation is shown in exponent form with a capital E.
    EXPECT_EQ(Shown(" Translation"), "-1E-7");
    EXPECT_EQ(Shown(" qz-translation"), "0.001");
    EXPECT_EQ(Shown(" polarization 1"), "left circular");
    // Only ray 1 was set, so ray 2 shows "pi".
    EXPECT_EQ(Shown(" polarization 2"), "pi");
    EXPECT_EQ(Shown(" File"), "/data/fe.dat");
    EXPECT_EQ(Shown(" Datapoints"), "3");
    // No energy curve: the type begins with the blank of " R0".
    EXPECT_EQ(Shown(" Type"), " R0 R+ R-");
    EXPECT_TRUE(Messages().empty());
}

// The type names the filled curves in the order energy, R0, Asym, R+, R-, joined by blanks; with
// no energy curve the first name keeps its leading blank, and with no curve at all it is empty.
TEST_F(DatasetListTest, TheTypeNamesEveryFilledCurveInItsOrder)
{
    struct Case {
        bool eng, r0, a, rp, rm;
        const char* type;
    };
    const Case cases[] = {
        {false, false, false, false, false, ""},
        {true, false, true, false, false, "energy Asym"},
        {true, true, true, true, true, "energy R0 Asym R+ R-"},
        {false, false, false, false, true, " R-"},
    };
    for (const Case& c : cases) {
        CDataSet set = Set("curves", 500.0);
        // qz always gets a point, so only the five curves differ between cases.
        set.qz.Add(0.1);
        if (c.eng)
            set.eng.Add(500.0);
        if (c.r0)
            set.R0.Add(0.5);
        if (c.a)
            set.A.Add(0.1);
        if (c.rp)
            set.Rp.Add(0.5);
        if (c.rm)
            set.Rm.Add(0.4);
        // Cleared so the one set sits at index 0, the entry selected below.
        CurrentState.datasets.Clear();
        CurrentState.datasets.Add(set);
        form->ShowDatasetList();
        Select(0);
        form->DataListClick(Frame()->DataList);
        EXPECT_EQ(Shown(" Type"), c.type);
    }
}

TEST_F(DatasetListTest, AListShorterThanTheSetsIsReportedAndTheSelectedSetStillShown)
{
    MakeSets(3, 0);
    // Removes the third list entry, so the list now holds two entries for three sets.
    Frame()->DataList->Items()->Delete(2);
    Select(1);
    form->DataListClick(Frame()->DataList);
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "Error: The number of datasets loaded doesn't match the datasets "
                              "showed. \nMaybe your loaded file is corrupt."}));
    // Despite the mismatch message, the editor still shows the selected set 1.
    EXPECT_EQ(Shown(" Title"), "set 1");
}

TEST_F(DatasetListTest, ActivateGivesTheEnergyResolutionAndPolarisationEditsTheSetsValues)
{
    MakeSets(3, 0);
    CDataSet& set = CurrentState.datasets[2];
    set.energy = 620.0;
    set.resolution = 0.004;
    set.polarization.SetRay1FromName("right");
    set.polarization.SetRay2FromName("sigma");
    Select(2);
    drv::Click(Frame()->Button20);
    EXPECT_EQ(CurrentState.activedatasetindex, 2);
    EXPECT_EQ(form->EnergyFrame->Edit1->Text(), "620");
    EXPECT_EQ(form->SimulationFrame->Edit2->Text(), "0.004");
    TFrame5* p = form->PolarizationFrame;
    // For right circular ray 1, sigma's real part is 1/sqrt 2 and pi's imaginary part is -1/sqrt
    // 2; ray 2, sigma, is (1, 0).
    const double h = 1.0 / std::sqrt(2.0);
    EXPECT_NEAR(StrToFloat(p->ray1sigmare->Text()), h, 1e-14);
    EXPECT_EQ(p->ray1sigmaim->Text(), "0");
    EXPECT_EQ(p->ray1pire->Text(), "0");
    EXPECT_NEAR(StrToFloat(p->ray1piim->Text()), -h, 1e-14);
    EXPECT_EQ(p->ray2sigmare->Text(), "1");
    EXPECT_EQ(p->ray2pire->Text(), "0");
    EXPECT_EQ(Entries()[2], "set 2 (active)");
    EXPECT_EQ(Entries()[0], "Empty");
    EXPECT_EQ(Shown(" Title"), "set 2");

    // With the unit "Lambda (A)" the edit gets the wavelength hc / E.
    form->EnergyFrame->RadioGroup1->SetItemIndexSilent(1);
    TListBox* list = Frame()->DataList;
    const QRect item = list->visualItemRect(list->item(1));
    // Double-clicking entry 1 activates it like Button20 does.
    drv::DoubleClick(list, item.center().x(), item.center().y());
    EXPECT_EQ(CurrentState.activedatasetindex, 1);
    // 12398.326 / 1100 is about 11.27, the wavelength in Angstrom for set 1's 1100 eV.
    EXPECT_NEAR(StrToFloat(form->EnergyFrame->Edit1->Text()), 12398.326 / 1100.0, 1e-12);
}

TEST_F(DatasetListTest, ActivateFitAndDeleteWithoutASelectionDoNothing)
{
    MakeSets(3, 1);
    // With no selection, Activate (Button20), Fit and Delete (Button21) each find no entry to act
    // on.
    Frame()->DataList->SetItemIndex(-1);
    drv::Click(Frame()->Button20);
    drv::Click(Frame()->AddFitButton);
    drv::Click(Frame()->Button21);
    EXPECT_EQ(CurrentState.activedatasetindex, 1);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Empty", "set 1", "set 2"}));
    EXPECT_EQ(CurrentState.datasets[1].active, 0);
}

TEST_F(DatasetListTest, DeleteKeepsTheActiveIndexOnTheSameSetAndNeverDeletesSetZero)
{
    struct Case {
        int active;
        int deleted;
        int activeAfter;
        const char* activeTitle;
        int count;
    };
    // Fields: the active set, the entry deleted, the active index after, its title, and the set
    // count after. Five sets are 0 "Empty" to 4 "set 4".
    const Case cases[] = {
        {1, 0, 1, "set 1", 5}, // the calculation set stays
        {1, 3, 1, "set 1", 4}, // above the active one
        {3, 1, 2, "set 3", 4}, // below it: the index follows the set
        {2, 2, 1, "set 1", 4}, // the active one itself: the one before becomes active
        {0, 4, 0, "Empty", 4}, // the last one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deleted);
        // Rebuilt for every case so each starts from the same five sets.
        MakeSets(5, c.active);
        Select(c.deleted);
        drv::Click(Frame()->Button21);
        EXPECT_EQ(CurrentState.datasets.Count(), c.count);
        EXPECT_EQ(CurrentState.activedatasetindex, c.activeAfter);
        EXPECT_EQ(CurrentState.datasets[c.activeAfter].title.Str(), c.activeTitle);
        EXPECT_EQ(Entries()[c.activeAfter], std::string(c.activeTitle) + " (active)");
        // Deleting entry 0 removes nothing, so that case checks against the empty title, which no
        // set has.
        for (const std::string& t : Titles())
            EXPECT_NE(t, c.deleted == 0 ? "" : "set " + std::to_string(c.deleted));
    }
}

TEST_F(DatasetListTest, DeletingTheActiveSetActivatesTheOneBeforeInTheEditsAndTheEditor)
{
    MakeSets(4, 2);
    // 1000 + 100 * 2 for the active set 2.
    ASSERT_EQ(form->EnergyFrame->Edit1->Text(), "1200");
    Select(2);
    drv::Click(Frame()->Button21);
    EXPECT_EQ(CurrentState.activedatasetindex, 1);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Empty", "set 1 (active)", "set 3"}));
    // The edits no longer hold the deleted set's energy, and the editor shows the active set.
    EXPECT_EQ(form->EnergyFrame->Edit1->Text(), "1100");
    EXPECT_EQ(Shown(" Title"), "set 1");
    // The edit lands in set 1, the one the editor now shows.
    ASSERT_TRUE(Commit(" Energy", "1150"));
    EXPECT_EQ(CurrentState.datasets[1].energy, 1150.0);
}

TEST_F(DatasetListTest, AfterDeletingAnotherSetTheEditorShowsTheEntryNowSelected)
{
    MakeSets(4, 1);
    Select(2);
    drv::Click(Frame()->Button21);
    // The selection stays at index 2, which now holds set 3.
    EXPECT_EQ(Frame()->DataList->ItemIndex(), 2);
    EXPECT_EQ(Shown(" Title"), "set 3");
    // An edit goes to that set, not to the one that took the deleted set's place before.
    ASSERT_TRUE(Commit(" Title", "renamed"));
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Empty", "set 1", "renamed"}));
}

TEST_F(DatasetListTest, FitOnAnotherEntryThenAnEnergyEditChangesThatEntrysSet)
{
    MakeSets(3, 1);
    Select(2);
    // Fit toggles the selected set's `active` flag without changing which set is active.
    drv::Click(Frame()->AddFitButton);
    EXPECT_EQ(CurrentState.datasets[2].active, 1);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Empty", "set 1 (active)", "set 2 (Fit)"}));
    EXPECT_EQ(Shown(" Title"), "set 2");
    ASSERT_TRUE(Commit(" Energy", "777.5"));
    // The edit goes to the selected entry 2, while active set 1 keeps 1100 and stays active.
    EXPECT_EQ(CurrentState.datasets[2].energy, 777.5);
    EXPECT_EQ(CurrentState.datasets[1].energy, 1100.0);
    EXPECT_EQ(CurrentState.activedatasetindex, 1);
    // "Fit" again takes the set out of fits; data set 0 can take part too.
    drv::Click(Frame()->AddFitButton);
    EXPECT_EQ(CurrentState.datasets[2].active, 0);
    Select(0);
    drv::Click(Frame()->AddFitButton);
    EXPECT_EQ(Entries()[0], "Empty (Fit)");
}

TEST_F(DatasetListTest, EditorValuesGoIntoTheShownSet)
{
    struct Case {
        const char* key;
        const char* value;
        const char* shownAfter;
    };
    // The cases run in order on one set, so each shownAfter reflects all earlier commits. "1e-3"
    // comes back as "0.001", and the last case leaves the "left circular" from two rows earlier.
    const Case cases[] = {
        {" Title", "Co L3", "Co L3"},
        {" Energy", "778.1", "778.1"},
        {" Resolution", "1e-3", "0.001"},
        {" Multiplicator", "3.5", "3.5"},
        {" Translation", "-2E-8", "-2E-8"},
        {" qz-translation", "0.0025", "0.0025"},
        {" polarization 1", "left", "left circular"},
        {" polarization 2", "sigma", "sigma"},
        {" polarization 1", "x-ray", "left circular"}, // no preset begins with x: unchanged
    };
    // Set 1 is active and selected, so every commit lands in CurrentState.datasets[1].
    MakeSets(2, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        ASSERT_TRUE(Commit(c.key, c.value));
        EXPECT_EQ(Shown(c.key), c.shownAfter);
    }
    const CDataSet& set = CurrentState.datasets[1];
    EXPECT_EQ(set.title.Str(), "Co L3");
    EXPECT_EQ(set.energy, 778.1);
    EXPECT_EQ(set.resolution, 1e-3);
    EXPECT_EQ(set.multiplicator, 3.5);
    EXPECT_EQ(set.translator, -2e-8);
    EXPECT_EQ(set.qztranslation, 0.0025);
    EXPECT_EQ(set.polarization.ray2sigmare, 1.0);
    EXPECT_EQ(set.polarization.ray2pire, 0.0);
    EXPECT_EQ(Entries()[1], "Co L3 (active)");
    EXPECT_TRUE(Messages().empty());
}

TEST_F(DatasetListTest, AnEnergyOfZeroOrNoNumberIsRefusedAndTheSetKeepsItsValue)
{
    MakeSets(2, 1);
    // An energy of 0 is refused with a message, and the editor shows 1100 again.
    ASSERT_TRUE(Commit(" Energy", "0"));
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Error: Energy value incorrect"}));
    EXPECT_EQ(Shown(" Energy"), "1100");
    // A negative energy also gives a message, the second one.
    ASSERT_TRUE(Commit(" Energy", "-5"));
    EXPECT_EQ(Messages().size(), 2u);
    // A resolution that is no number raises an exception dialog rather than a message.
    ASSERT_TRUE(Commit(" Resolution", "fine"));
    EXPECT_EQ(dialogs->Texts(RecordingDialogService::Kind::Exception).size(), 1u);
    EXPECT_EQ(CurrentState.datasets[1].energy, 1100.0);
    // The resolution stays at the 0 that Set left.
    EXPECT_EQ(CurrentState.datasets[1].resolution, 0.0);
}

TEST_F(DatasetListTest, EditorNumbersAreReadWithTheUsersDecimalSeparator)
{
    // Rebuilds the windows with ',' as the user's decimal separator.
    TearDownWindows();
    Build({"OmbrixGui"}, ',');
    MakeSets(2, 1);
    ASSERT_TRUE(Commit(" Multiplicator", "1,25"));
    EXPECT_EQ(CurrentState.datasets[1].multiplicator, 1.25);
    EXPECT_EQ(Shown(" Multiplicator"), "1,25");
    // With a comma separator "1.5" is not read, so the multiplicator stays 1.25.
    ASSERT_TRUE(Commit(" Multiplicator", "1.5"));
    EXPECT_EQ(CurrentState.datasets[1].multiplicator, 1.25);
}

TEST_F(DatasetListTest, TheMeasurementRangeBoxSwitchesTheFourRangeEdits)
{
    TEdit* edits[] = {form->EScanFrame->Edit15, form->EScanFrame->Edit16, form->EnergyFrame->Edit4,
                      form->SimulationFrame->EditNumberOfPoints};
    for (bool ticked : {true, false}) {
        // Ticking the box disables the four range edits; unticking enables them again.
        Frame()->CheckBox5->SetChecked(ticked);
        for (TEdit* e : edits)
            EXPECT_EQ(e->Enabled(), !ticked) << e->Name();
    }
}

// A user on the "Dataset" box's editor: the value under the open editor, then another tab, where
// File > Open state loads another state; back on the "Sample" tab a character typed and taken
// back must leave the opened state's value, in the window and in the saved file.
TEST_F(DatasetListTest, AStateOpenedBehindAnotherTabIsWhatTheEditorShowsAndAnEditKeeps)
{
    // The examples are copied into a temporary folder, so the opened and saved state files live
    // there.
    TempFolder folder;
    const std::filesystem::path examples = folder / "examples";
    std::filesystem::copy(OMBRIX_EXAMPLES_DIR, examples, std::filesystem::copy_options::recursive);
    const std::string l3File = (examples / "fe-l3" / "fe-l3.all").string();
    CStateHandler l3;
    ASSERT_TRUE(ReadStateFile(l3, l3File.c_str()));
    TearDownWindows();
    // Starts the program with fe-film.all as its argument, so that state is loaded first.
    Build({"OmbrixGui", (examples / "fe-film.all").string()});

    form->Ref->SetActivePageIndex(1);
    drv::ProcessEvents();
    TFrame4* sample = form->SampleContainer;
    // Opens the "Dataset" box by clicking its header in the sample container.
    drv::Click(sample->Headers[sample->IndexOf("Dataset")]);
    TValueListEditor* editor = Frame()->DataListEditor;
    // Clicking the value column opens the in-place editor on " polarization 2", showing fe-film's
    // "pi".
    ASSERT_TRUE(drv::ClickCell(editor, 1, editor->FindRow(" polarization 2")));
    ASSERT_EQ(editor->Editor()->text().toStdString(), "pi");

    form->Ref->SetActivePageIndex(2);
    drv::ProcessEvents();
    // The queued file answers the open dialog, so "Open state" loads fe-l3.all.
    dialogs->QueueFile(l3File);
    ASSERT_TRUE(drv::ChooseMenuItem(form, "Open state"));
    ASSERT_EQ(CurrentStateFileName, l3File);

    form->Ref->SetActivePageIndex(1);
    drv::ProcessEvents();
    EXPECT_EQ(Shown(" polarization 1"), "left circular");
    EXPECT_EQ(Shown(" polarization 2"), "right circular");
    // The editor is still open and must show the newly loaded value, not the "pi" it held before.
    ASSERT_TRUE(editor->EditorMode());
    EXPECT_EQ(editor->Editor()->text().toStdString(), "right circular");

    // An X followed by Backspace leaves the text unchanged; Return then commits it.
    QTest::keyClick(editor->Editor(), Qt::Key_X);
    QTest::keyClick(editor->Editor(), Qt::Key_Backspace);
    QTest::keyClick(editor->Editor(), Qt::Key_Return);
    drv::ProcessEvents();
    // The committed name gives the polarisation back (to the last digit or so of 1/sqrt 2).
    EXPECT_EQ(CurrentState.datasets[0].polarization.Ray2Name().Str(), "right circular");
    EXPECT_NEAR(CurrentState.datasets[0].polarization.ray2sigmare, l3.polarization.ray2sigmare,
                1e-15);
    // Activating set 0 copies its polarisation into the polarisation edits; the saved state's
    // polarisation is then checked against fe-l3's.
    drv::Click(Frame()->Button20);
    const std::string saved = (folder / "saved.all").string();
    dialogs->QueueFile(saved);
    ASSERT_TRUE(drv::ChooseMenuItem(form, "Save state As"));
    CStateHandler back;
    ASSERT_TRUE(ReadStateFile(back, saved.c_str()));
    EXPECT_EQ(back.polarization.Ray1Name().Str(), "left circular");
    EXPECT_EQ(back.polarization.Ray2Name().Str(), "right circular");
    EXPECT_NEAR(back.polarization.ray2piim, l3.polarization.ray2piim, 1e-15);
    EXPECT_EQ(back.polarization.ray2pire, 0.0);
}

} // namespace
