// The question before a changed state is given up ("Exit", the close button, "Open state"), the
// question before a save replaces a file, and the chart after a state was opened.

#include "tests/gui/shell/AnsweredBoxes.h"
#include "tests/gui/shell/script/ScriptTestSupport.h"
#include "tests/support/TempFolder.h"

#include "engine/model/StateFile.h"

#include <QMessageBox>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace tk;

namespace
{

constexpr const char* kCloseQuestion = "The state has changed. Save it before closing?";
constexpr const char* kOpenQuestion =
    "The state has changed. Save it before opening another state?";

// Substrate, a 50 Angstrom Fe film, vacuum; no data sets.
CStateHandler Film(double thickness)
{
    CStateHandler s = ThreeLayerModel();
    s.layers[1].d = thickness;
    s.mapparameters.n1 = 10;
    s.mapparameters.n2 = 10;
    return s;
}

// Two columns, qz and the reflectivity, 251 lines as the console's "-refl" prints a curve: a
// measurement file, from which no key is read.
std::string MeasurementText()
{
    std::string text;
    for (int i = 0; i <= 250; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "%g %g\n", 0.002 * i, std::exp(-50.0 * 0.002 * i));
        text += line;
    }
    return text;
}

// A state file without its header comments and without its "fileversion" line.
std::string WithoutHeaderAndVersion(const std::string& text)
{
    std::istringstream in(text);
    std::string line, kept;
    bool header = true;
    while (std::getline(in, line)) {
        header = header && line.rfind("#", 0) == 0;
        if (header || line.rfind("fileversion", 0) == 0)
            continue;
        kept += line + "\n";
    }
    return kept;
}

// The text with its one occurrence of `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    EXPECT_EQ(text.find(from, at + 1), std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// The number of the line of `text` on which `part` starts.
int LineOf(const std::string& text, const std::string& part)
{
    const std::size_t at = text.find(part);
    EXPECT_NE(at, std::string::npos) << part;
    return 1 + int(std::count(text.begin(),
                              text.begin() + std::ptrdiff_t(std::min(at, text.size())), '\n'));
}

class SaveQuestion : public MainWindowFixture, public ::testing::Test
{
protected:
    void SetUp() override
    {
        film = (folder.path() / "film.all").string();
        other = (folder.path() / "other.all").string();
    }
    void TearDown() override { TearDownWindows(); }

    // The two state files written afresh, then the windows built with the command line, the
    // message boxes the window system's.
    void Start(std::vector<std::string> commandLine)
    {
        ASSERT_TRUE(WriteStateFile(Film(50.0), film.c_str()));
        ASSERT_TRUE(WriteStateFile(Film(80.0), other.c_str()));
        filmText = ReadWholeFile(film);
        Build(std::move(commandLine));
        // Installing none installs the window system's service; the next call hands it back.
        SetDialogService(nullptr);
        boxes = std::make_shared<AnsweredBoxes>(SetDialogService(nullptr));
        SetDialogService(boxes);
        dialogs = boxes;
    }
    void Restart(std::vector<std::string> commandLine)
    {
        TearDownWindows();
        Start(std::move(commandLine));
    }

    // The layer table's thickness cell of the Fe film, as typed by the user.
    void TypeThickness(const std::string& text) { form->SchichtEingabe->SetCells(1, 2, text); }
    double SavedThickness(const std::string& file) const
    {
        CStateHandler s;
        EXPECT_TRUE(ReadStateFile(s, file.c_str()));
        return s.layers.Count() > 1 ? s.layers[1].d : -1.0;
    }
    // Closes the main window as the window system's close button does.
    void CloseButton() { static_cast<QWidget*>(form)->close(); }

    TempFolder folder;
    std::string film, other, filmText;
    std::shared_ptr<AnsweredBoxes> boxes;
};

TEST_F(SaveQuestion, ExitAndTheCloseButtonAskAfterAnEditAndFollowTheAnswer)
{
    enum class Way { Exit, CloseButton };
    struct Case {
        const char* name;
        Way way;
        QMessageBox::StandardButton answer;
        bool ends;
        double saved; // Fe thickness in film.all afterwards
    };
    const Case cases[] = {
        {"exit, cancel", Way::Exit, QMessageBox::Cancel, false, 50.0},
        {"exit, save", Way::Exit, QMessageBox::Save, true, 55.0},
        {"exit, discard", Way::Exit, QMessageBox::Discard, true, 50.0},
        {"close, cancel", Way::CloseButton, QMessageBox::Cancel, false, 50.0},
        {"close, save", Way::CloseButton, QMessageBox::Save, true, 55.0},
        {"close, discard", Way::CloseButton, QMessageBox::Discard, true, 50.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart({"OmbrixGui", film});
        ASSERT_EQ(CurrentStateFileName, film);
        TypeThickness("55");
        boxes->buttons = {c.answer};
        if (c.way == Way::Exit)
            ASSERT_TRUE(driver::ChooseMenuItem(form, "Exit"));
        else
            CloseButton();
        EXPECT_EQ(boxes->shown, std::vector<std::string>{kCloseQuestion});
        EXPECT_EQ(app->Terminated(), c.ends);
        if (c.way == Way::CloseButton) {
            EXPECT_EQ(form->Visible(), !c.ends);
        }
        EXPECT_EQ(SavedThickness(film), c.saved);
        if (c.saved == 50.0) {
            EXPECT_EQ(ReadWholeFile(film), filmText);
        }
        // Cancelled, the window keeps what was typed.
        if (!c.ends) {
            EXPECT_EQ(form->SchichtEingabe->Cells(1, 2), "55");
        }
        EXPECT_TRUE(Messages().empty());
    }
}

// "Save" of a state without a file goes through "Save state As"; a save dialog cancelled or a save
// that cannot read the window keeps the window open.
TEST_F(SaveQuestion, ASaveThatWritesNothingKeepsTheWindowOpen)
{
    const std::string named = (folder.path() / "named.all").string();
    struct Case {
        const char* name;
        bool untitled;
        const char* energy; // typed into the energy box
        bool chooseFile;
        bool ends;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"untitled, named", true, "8000", true, true, {}},
        {"untitled, dialog cancelled", true, "8000", false, false, {}},
        {"unreadable energy", false, "8o00", false, false, {"Error: Energy value incorrect"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(c.untitled ? std::vector<std::string>{"OmbrixGui"}
                           : std::vector<std::string>{"OmbrixGui", film});
        std::filesystem::remove(named);
        driver::TypeText(form->EnergyFrame->Edit1, c.energy);
        boxes->buttons = {QMessageBox::Save};
        if (c.chooseFile)
            dialogs->QueueFile(named);
        ASSERT_TRUE(driver::ChooseMenuItem(form, "Exit"));
        EXPECT_EQ(boxes->shown, std::vector<std::string>{kCloseQuestion});
        EXPECT_EQ(app->Terminated(), c.ends);
        EXPECT_EQ(Messages(), c.messages);
        EXPECT_EQ(std::filesystem::exists(named), c.untitled && c.chooseFile);
        EXPECT_EQ(dialogs->fileRequests.size(), c.untitled ? 1u : 0u);
        EXPECT_EQ(ReadWholeFile(film), filmText);
    }
}

// Nothing asks where the window holds the state last opened or saved.
TEST_F(SaveQuestion, NothingAsksWhenTheStateIsTheOneLastOpenedOrSaved)
{
    const std::string named = (folder.path() / "named.all").string();
    struct Case {
        const char* name;
        bool untitled;
        std::function<void()> steps;
    };
    const Case cases[] = {
        {"untouched start with a file", false, [] {}},
        {"untouched start without a file", true, [] {}},
        {"edit undone", false,
         [this] {
             TypeThickness("55");
             TypeThickness("50");
             const std::string energy = form->EnergyFrame->Edit1->Text();
             driver::TypeText(form->EnergyFrame->Edit1, "7000");
             driver::TypeText(form->EnergyFrame->Edit1, energy);
         }},
        {"edit saved", false,
         [this] {
             TypeThickness("55");
             ASSERT_TRUE(driver::ChooseMenuItem(form, "Save state"));
         }},
        {"edit saved as", true,
         [this, named] {
             TypeThickness("55");
             dialogs->QueueFile(named);
             ASSERT_TRUE(driver::ChooseMenuItem(form, "Save state As"));
         }},
        {"edit, then another state opened", false,
         [this] {
             TypeThickness("55");
             boxes->buttons = {QMessageBox::Discard};
             dialogs->QueueFile(other);
             ASSERT_TRUE(driver::ChooseMenuItem(form, "Open state"));
             boxes->shown.clear();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(c.untitled ? std::vector<std::string>{"OmbrixGui"}
                           : std::vector<std::string>{"OmbrixGui", film});
        c.steps();
        ASSERT_TRUE(driver::ChooseMenuItem(form, "Exit"));
        EXPECT_TRUE(boxes->shown.empty()) << boxes->shown.front();
        EXPECT_TRUE(app->Terminated());
        EXPECT_TRUE(Messages().empty());
    }
}

TEST_F(SaveQuestion, OpenStateAsksAfterItsDialogAndFollowsTheAnswer)
{
    struct Case {
        const char* name;
        QMessageBox::StandardButton answer;
        bool opened;
        double saved;
    };
    const Case cases[] = {
        {"cancel", QMessageBox::Cancel, false, 50.0},
        {"save", QMessageBox::Save, true, 55.0},
        {"discard", QMessageBox::Discard, true, 50.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart({"OmbrixGui", film});
        TypeThickness("55");
        boxes->buttons = {c.answer};
        dialogs->QueueFile(other);
        ASSERT_TRUE(driver::ChooseMenuItem(form, "Open state"));
        EXPECT_EQ(boxes->shown, std::vector<std::string>{kOpenQuestion});
        EXPECT_EQ(SavedThickness(film), c.saved);
        EXPECT_EQ(CurrentStateFileName, c.opened ? other : film);
        EXPECT_EQ(form->Caption(), "Ombrix - " + (c.opened ? other : film));
        EXPECT_EQ(form->SchichtEingabe->Cells(1, 2), c.opened ? "80" : "55");
        EXPECT_FALSE(app->Terminated());
        EXPECT_TRUE(Messages().empty());
    }
}

TEST_F(SaveQuestion, ACancelledOpenDialogAsksNothing)
{
    Start({"OmbrixGui", film});
    TypeThickness("55");
    dialogs->QueueCancel();
    ASSERT_TRUE(driver::ChooseMenuItem(form, "Open state"));
    EXPECT_TRUE(boxes->shown.empty());
    EXPECT_EQ(dialogs->fileRequests.size(), 1u);
    EXPECT_EQ(form->SchichtEingabe->Cells(1, 2), "55");
    EXPECT_EQ(CurrentStateFileName, film);
}

// A script's drawing stays on the chart when Execute writes the state back into the window; a
// state opened from a file starts on a chart without the curves of the state before it.
TEST_F(SaveQuestion, OpenStateLeavesNoCurveOfThePreviousState)
{
    Start({"OmbrixGui", film});
    ScriptWindow->DefaultEditor->Lines()->Add("ShowMatrixEigenvalues()");
    driver::ChooseMenuItem(form, "Open Script Window");
    ScriptWindow->PageControl1->SetActivePageIndex(0);
    driver::Click(ScriptWindow->Execute);
    ASSERT_FALSE(Chart->Curves[0].empty());
    ASSERT_NE(Chart->Title, "");
    // A measured curve of the earlier state, as a reflectivity command leaves it.
    Chart->CurveNames[1] = "meas. R";
    Chart->AddPoint(1, 0.1, 1e-3);
    Chart->AddPoint(1, 0.2, 1e-4);
    Chart->Redraw();
    // The state the script ran on is saved, so Open asks nothing.
    ASSERT_TRUE(driver::ChooseMenuItem(form, "Save state"));
    ASSERT_TRUE(Messages().empty());

    dialogs->QueueFile(other);
    ASSERT_TRUE(driver::ChooseMenuItem(form, "Open state"));
    ASSERT_EQ(CurrentStateFileName, other);
    EXPECT_TRUE(boxes->shown.empty());
    for (int i = 0; i < Chart->CurveCount; ++i) {
        EXPECT_TRUE(Chart->Curves[i].empty()) << "curve " << i;
        EXPECT_EQ(Chart->CurveNames[i], "") << "curve " << i;
    }
    EXPECT_EQ(Chart->Title, "");
    form->SetClientSize(900, 640);
    driver::ProcessEvents();
    EXPECT_TRUE(driver::SavePng(form, "main-window-after-open.png"));
}

// The save dialog asks about the name typed in it; where the program writes another name (the
// state's or the table's extension added, a picture's extension made ".bmp"), an existing file of
// that name is asked about in the same words, and "No" there writes nothing.
TEST_F(SaveQuestion, ASaveAsksBeforeReplacingTheFileItsCompletedNameNames)
{
    enum class Save { StateAs, DiagramData, Picture };
    struct Case {
        const char* name;
        Save save;
        const char* typed;                  // the dialog's answer, a name in the folder
        const char* written;                // the file the program writes
        bool exists;                        // `written` exists beforehand
        QMessageBox::StandardButton answer; // NoButton: no question may come
    };
    const auto N = QMessageBox::NoButton;
    const Case cases[] = {
        {"state as, No", Save::StateAs, "keep", "keep.all", true, QMessageBox::No},
        {"state as, Yes", Save::StateAs, "keep", "keep.all", true, QMessageBox::Yes},
        {"diagram data, No", Save::DiagramData, "keepdata", "keepdata.txt", true, QMessageBox::No},
        {"diagram data, Yes", Save::DiagramData, "keepdata", "keepdata.txt", true,
         QMessageBox::Yes},
        {"picture .png, No", Save::Picture, "keeppic.png", "keeppic.bmp", true, QMessageBox::No},
        {"picture without extension, No", Save::Picture, "keeppic", "keeppic.bmp", true,
         QMessageBox::No},
        {"picture .png, Yes", Save::Picture, "keeppic.png", "keeppic.bmp", true, QMessageBox::Yes},
        // Guards: the full name was asked about by the dialog; a new name replaces nothing.
        {"state as, full name (guard)", Save::StateAs, "keep.all", "keep.all", true, N},
        {"state as, new name (guard)", Save::StateAs, "fresh", "fresh.all", false, N},
        {"diagram data, new name (guard)", Save::DiagramData, "fresh", "fresh.txt", false, N},
        {"picture, new name (guard)", Save::Picture, "fresh.png", "fresh.bmp", false, N},
    };
    const std::string earlier = "# my earlier state\n";
    // Another folder than the state's, so that a save there would change the working directory.
    const std::filesystem::path saves = folder.path() / "saves";
    std::filesystem::create_directory(saves);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart({"OmbrixGui", film});
        const std::string directory = WorkingDirectory;
        ASSERT_NE(directory, saves.string() + "/");
        const std::string typed = (saves / c.typed).string();
        const std::string written = (saves / c.written).string();
        std::filesystem::remove(written);
        if (c.exists)
            WriteWholeFile(written, earlier);
        if (c.answer != N)
            boxes->buttons = {c.answer};
        dialogs->QueueFile(typed);
        switch (c.save) {
        case Save::StateAs:
            ASSERT_TRUE(driver::ChooseMenuItem(form, "Save state As"));
            break;
        case Save::DiagramData:
            ASSERT_TRUE(driver::ChooseMenuItem(form, "Save diagram data"));
            break;
        case Save::Picture:
            ASSERT_TRUE(driver::ChoosePopupItem(Chart, "Save Picture"));
            break;
        }
        ASSERT_EQ(dialogs->fileRequests.size(), 1u);
        EXPECT_TRUE(dialogs->fileRequests[0].save);
        if (c.answer == N)
            EXPECT_TRUE(boxes->shown.empty()) << boxes->shown.front();
        else {
            EXPECT_EQ(boxes->shown, std::vector<std::string>{std::string(c.written) +
                                                             " already exists.\n"
                                                             "Do you want to replace it?"});
            // As in the dialog's own question, Enter keeps the file.
            EXPECT_EQ(boxes->defaults, std::vector<QMessageBox::StandardButton>{QMessageBox::No});
        }
        EXPECT_TRUE(Messages().empty());
        const bool replaced = c.answer != QMessageBox::No;
        ASSERT_TRUE(std::filesystem::exists(written));
        if (replaced) {
            EXPECT_NE(ReadWholeFile(written), earlier);
        } else {
            EXPECT_EQ(ReadWholeFile(written), earlier);
        }
        // Nothing is written under the name as typed either.
        if (typed != written) {
            EXPECT_FALSE(std::filesystem::exists(typed));
        }
        if (c.save == Save::StateAs) {
            const std::string named = replaced ? written : film;
            EXPECT_EQ(CurrentStateFileName, named);
            EXPECT_EQ(form->Caption(), "Ombrix - " + named);
            EXPECT_EQ(WorkingDirectory, replaced ? saves.string() + "/" : directory);
            if (replaced) {
                EXPECT_EQ(SavedThickness(written), 50.0);
            }
        }
        EXPECT_EQ(ReadWholeFile(film), filmText);
    }
}

// "No" to the replace question of the save that the close question asked for is a cancelled save:
// the window stays open and untitled.
TEST_F(SaveQuestion, NoToReplacingAFileKeepsTheWindowOpenWhenClosing)
{
    const std::string keep = (folder.path() / "keep.all").string();
    const std::string earlier = "# my earlier state\n";
    Start({"OmbrixGui"});
    const std::string caption = form->Caption();
    WriteWholeFile(keep, earlier);
    driver::TypeText(form->EnergyFrame->Edit1, "8000");
    boxes->buttons = {QMessageBox::Save, QMessageBox::No};
    dialogs->QueueFile((folder.path() / "keep").string());
    ASSERT_TRUE(driver::ChooseMenuItem(form, "Exit"));
    EXPECT_EQ(boxes->shown,
              (std::vector<std::string>{kCloseQuestion,
                                        "keep.all already exists.\nDo you want to replace it?"}));
    EXPECT_FALSE(app->Terminated());
    EXPECT_EQ(ReadWholeFile(keep), earlier);
    EXPECT_EQ(CurrentStateFileName, "");
    EXPECT_EQ(form->Caption(), caption);
    EXPECT_EQ(form->EnergyFrame->Edit1->Text(), "8000");
    EXPECT_TRUE(Messages().empty());
}

// A file from which no key is read is no state file: "Open state" refuses it and the window keeps
// its own file, which the next save writes; a state file without a file version still opens.
TEST_F(SaveQuestion, OpenStateRefusesAFileFromWhichNoKeyIsRead)
{
    const std::string meas = (folder.path() / "meas.all").string();
    const std::string empty = (folder.path() / "empty.all").string();
    const std::string nover = (folder.path() / "nover.dat").string();
    const std::string returns = (folder.path() / "returns.all").string();
    WriteWholeFile(meas, MeasurementText());
    WriteWholeFile(empty, "");
    WriteWholeFile(returns, "# a state\rfileversion = 1\rqzmax = 0.25\r");
    const std::string example = ReadWholeFile(OMBRIX_EXAMPLES_DIR "/fe-film.all");
    ASSERT_NE(example.find("\nfileversion = 1\n"), std::string::npos);
    WriteWholeFile(nover, WithoutHeaderAndVersion(example));
    const auto noKey = [](const std::string& file) {
        return "Error: no key was read from " + file + "; it is no state file";
    };
    struct Case {
        const char* name;
        std::string file;
        bool opens;
        std::string message; // of a refused file
    };
    const Case cases[] = {
        {"measurement file", meas, false, noKey(meas)},
        {"empty file", empty, false, noKey(empty)},
        // Both lines of the refusal, the second saying why.
        {"lines ended by carriage returns alone", returns, false,
         noKey(returns) + "\nError: " + returns +
             " holds carriage returns without line feeds, which end no line of a state file"},
        {"state without header comments and file version (guard)", nover, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart({"OmbrixGui", film});
        const std::string directory = WorkingDirectory;
        const std::string text = ReadWholeFile(c.file);
        // A measured curve on the chart, as a reflectivity command leaves it.
        Chart->CurveNames[1] = "meas. R";
        Chart->AddPoint(1, 0.1, 1e-3);
        dialogs->QueueFile(c.file);
        ASSERT_TRUE(driver::ChooseMenuItem(form, "Open state"));
        // The window was not changed: nothing asks.
        EXPECT_TRUE(boxes->shown.empty());
        if (c.opens) {
            EXPECT_TRUE(Messages().empty());
            EXPECT_EQ(CurrentStateFileName, c.file);
            EXPECT_EQ(form->Caption(), "Ombrix - " + c.file);
            // Row 1 is the ambient, row 3 the iron film of the example.
            EXPECT_EQ(form->SchichtEingabe->Cells(1, 3), "200");
            EXPECT_TRUE(Chart->Curves[1].empty());
            continue;
        }
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(CurrentStateFileName, film);
        EXPECT_EQ(form->Caption(), "Ombrix - " + film);
        EXPECT_EQ(WorkingDirectory, directory);
        EXPECT_EQ(form->SchichtEingabe->Cells(1, 2), "50");
        EXPECT_EQ(Chart->CurveNames[1], "meas. R");
        EXPECT_EQ(Chart->Curves[1].size(), 1u);
        TypeThickness("55");
        ASSERT_TRUE(driver::ChooseMenuItem(form, "Save state"));
        EXPECT_EQ(SavedThickness(film), 55.0);
        EXPECT_EQ(ReadWholeFile(c.file), text);
        EXPECT_TRUE(boxes->shown.empty());
    }
}

// The same file named on the command line: the window opens untitled with its defaults, and the
// first "Save state" asks for a name.
TEST_F(SaveQuestion, AMeasurementFileOnTheCommandLineLeavesTheWindowUntitled)
{
    const std::string meas = (folder.path() / "meas.dat").string();
    const std::string text = MeasurementText();
    WriteWholeFile(meas, text);
    Start({"OmbrixGui", meas});
    EXPECT_EQ(startMessages, std::vector<std::string>{"Error: no key was read from " + meas +
                                                      "; it is no state file"});
    EXPECT_EQ(CurrentStateFileName, "");
    EXPECT_EQ(form->Caption(), "Ombrix");
    dialogs->QueueCancel();
    ASSERT_TRUE(driver::ChooseMenuItem(form, "Save state"));
    EXPECT_EQ(dialogs->fileRequests.size(), 1u);
    EXPECT_EQ(CurrentStateFileName, "");
    EXPECT_EQ(ReadWholeFile(meas), text);
    EXPECT_TRUE(Messages().empty());
}

// A state file that loads with warnings of the reader (a value that is no number, a decimal comma)
// shows them in one message once it has loaded, at "Open state" and named on the command line
// alike: the lines the reader gives for the file, a long list cut with "and N more". The window
// holds the curves as the reader read them.
TEST_F(SaveQuestion, AStateFileThatLoadsShowsTheReadersWarningsInOneMessage)
{
    // The film with a measured data set of five points.
    CStateHandler measured = Film(50.0);
    measured.datasets.Add(CDataSet());
    CDataSet set;
    for (double r0 : {0.5, 0.25, 0.125, 0.0625, 0.03125}) {
        set.qz.Add(0.02 * set.qz.Count() + 0.01);
        set.R0.Add(r0);
    }
    measured.datasets.Add(set);
    const std::string unreadable = (folder.path() / "unreadable.all").string();
    const std::string comma = (folder.path() / "comma.all").string();
    const std::string many = (folder.path() / "many.all").string();
    WriteWholeFile(unreadable,
                   Replaced(StateFileText(measured), "dataset_R0 = 0.125\n", "dataset_R0 = abc\n"));
    WriteWholeFile(comma,
                   Replaced(StateFileText(Film(80.9)), "layer_d = 80.9\n", "layer_d = 80,9\n"));
    // Twelve values with a decimal comma, and an older layout's gauss block whose count is no
    // number, which ends the reading: twelve lines of warnings.
    std::string manyText = StateFileText(Film(50.0));
    for (int i = 0; i < 12; ++i)
        manyText += "qzmax = 0,25\n";
    WriteWholeFile(many, manyText + "magneticversion = 1\nskipped line\nabc\n");

    struct Case {
        const char* name;
        std::string file;
        bool commandLine;
        const char* part;  // of the message's first line, after "line N: "; none: no message
        std::size_t lines; // the reader's lines
        std::size_t cut;   // lines the message leaves out
    };
    const Case cases[] = {
        {"unreadable measured value, open", unreadable, false, "dataset_R0 = abc", 1, 0},
        {"unreadable measured value, command line", unreadable, true, "dataset_R0 = abc", 1, 0},
        {"thickness with a decimal comma, open", comma, false, "layer_d = 80,9", 1, 0},
        {"thickness with a decimal comma, command line", comma, true, "layer_d = 80,9", 1, 0},
        {"twelve lines, open", many, false, "qzmax = 0,25", 12, 1},
        {"example (guard)", OMBRIX_EXAMPLES_DIR "/fe-film.all", false, nullptr, 0, 0},
        {"example with optical-constant files (guard)", OMBRIX_EXAMPLES_DIR "/fe-l3/fe-l3.all",
         true, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What the reader itself gives for the file.
        std::vector<std::string> lines;
        CStateHandler read;
        ASSERT_TRUE(ReadStateFile(read, c.file.c_str(), {.messages = &lines}));
        ASSERT_EQ(lines.size(), c.lines);
        std::vector<std::string> expected;
        if (c.part != nullptr) {
            std::string message;
            for (std::size_t i = 0; i + c.cut < lines.size(); ++i)
                message += (i == 0 ? "" : "\n") + lines[i];
            if (c.cut > 0)
                message += "\nand " + std::to_string(c.cut) + " more";
            expected.push_back(message);
            const std::string part =
                "line " + std::to_string(LineOf(ReadWholeFile(c.file), c.part)) + ": " + c.part;
            EXPECT_NE(message.substr(0, message.find('\n')).find(part), std::string::npos) << part;
        }

        if (c.commandLine) {
            Restart({"OmbrixGui", c.file});
            EXPECT_EQ(startMessages, expected);
        } else {
            Restart({"OmbrixGui", film});
            dialogs->QueueFile(c.file);
            ASSERT_TRUE(driver::ChooseMenuItem(form, "Open state"));
            EXPECT_EQ(Messages(), expected);
        }
        EXPECT_TRUE(boxes->shown.empty());
        EXPECT_EQ(CurrentStateFileName, c.file);
        // Every curve of every data set as many values as the reader gives it.
        ASSERT_EQ(CurrentState.datasets.Count(), read.datasets.Count());
        for (int n = 0; n < read.datasets.Count(); ++n) {
            const CDataSet& shown = CurrentState.datasets[n];
            const CDataSet& given = read.datasets[n];
            EXPECT_EQ(shown.qz.Count(), given.qz.Count()) << "set " << n;
            EXPECT_EQ(shown.R0.Count(), given.R0.Count()) << "set " << n;
            EXPECT_EQ(shown.A.Count(), given.A.Count()) << "set " << n;
            EXPECT_EQ(shown.Rp.Count(), given.Rp.Count()) << "set " << n;
            EXPECT_EQ(shown.Rm.Count(), given.Rm.Count()) << "set " << n;
            EXPECT_EQ(shown.eng.Count(), given.eng.Count()) << "set " << n;
        }
    }
}

} // namespace
