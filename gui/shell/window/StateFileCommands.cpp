// The state-file commands: loading a file into the window, saving the window, the three
// File menu items, and the question before a changed state is given up.

#include "gui/shell/GuiGlobals.h"
#include "gui/shell/chart/Chart1.h"
#include "gui/shell/toolkit/Dialogs.h"
#include "gui/shell/toolkit/SysUtils.h"
#include "gui/shell/window/MainForm.h"

#include "engine/model/StateFile.h"

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace tk;

namespace
{

// The question asked before a changed state is given up; the close button and "Exit" ask alike.
constexpr const char* kCloseQuestion = "The state has changed. Save it before closing?";
constexpr const char* kOpenQuestion =
    "The state has changed. Save it before opening another state?";

// The reader's warnings about a file that loaded are shown in one message, at most this many of
// its lines. The reader itself lists ten values that are not wholly numbers and counts the rest in
// one more line; such a listing is shown whole, and only lines beside it are cut.
constexpr std::size_t kShownWarningLines = 11;

// The warnings as the console prints them, one per line; a longer list ends in "and N more".
std::string WarningsText(const std::vector<std::string>& warnings)
{
    std::string text;
    for (std::size_t i = 0; i < warnings.size() && i < kShownWarningLines; ++i)
        text += (text.empty() ? "" : "\n") + warnings[i];
    if (warnings.size() > kShownWarningLines)
        text += "\nand " + std::to_string(warnings.size() - kShownWarningLines) + " more";
    return text;
}

// A state opened from a file starts without the curves of the state before it.
void ClearChart()
{
    if (!Chart)
        return;
    Chart->InitCurves();
    Chart->Title.clear();
    Chart->Redraw();
}

// Messages recorded rather than shown while the window is read only to be compared; the state
// is put back on every way out.
class QuietMessages
{
public:
    QuietMessages()
        : m_recorder(std::make_shared<RecordingDialogService>()),
          m_shown(SetDialogService(m_recorder))
    {
    }
    ~QuietMessages() { SetDialogService(m_shown); }
    QuietMessages(const QuietMessages&) = delete;
    QuietMessages& operator=(const QuietMessages&) = delete;
    bool AnyShown() const { return !m_recorder->entries.empty(); }

private:
    std::shared_ptr<RecordingDialogService> m_recorder;
    std::shared_ptr<DialogService> m_shown;
};

} // namespace

bool TForm1::LoadStateFile(const std::string& fileName)
{
    // The window is the base: a file overwrites only the keys it holds.
    CStateHandler base;
    ReadStateFromGui(base, 0);
    base.defaultscriptline.Clear();
    // A file from which no key was read (an empty file, a measurement file) is refused as the
    // console refuses it: named the window's file, the next save would write over it.
    std::vector<std::string> refusal;
    // The reader's warnings name values that were not read as written (a decimal comma, a value
    // that is no number): the user learns of them before a save writes the window's values back.
    std::vector<std::string> warnings;
    if (!ReadNamedStateFile(base, fileName.c_str(), refusal, {.messages = &warnings})) {
        // The reader's reasons for not reading a file (not a regular file, a line too long) go to
        // standard error, where the reader writes them when given no list.
        for (const std::string& line : warnings)
            std::fprintf(stderr, "%s\n", line.c_str());
        if (refusal.empty()) {
            ShowMessage("Cannot open file " + fileName + " or file version is not supported");
            return false;
        }
        std::string text;
        for (const std::string& line : refusal)
            text += (text.empty() ? "" : "\n") + line;
        ShowMessage(text);
        return false;
    }
    CurrentStateFileName = fileName;
    WriteStateToGui(base);
    // The window as it shows the file, not the file's text: keys the file lacks come from the
    // window, and the writer may write a number in other digits than the file had.
    RecordSavedState();
    if (!warnings.empty())
        ShowMessage(WarningsText(warnings));
    return true;
}

bool TForm1::SaveStateFile(const std::string& fileName)
{
    CStateHandler state;
    if (!ReadStateFromGui(state, 1))
        return false;
    // The writer replaces the file only once the new text is complete, so a failed save keeps
    // the old file.
    if (!WriteStateFile(state, fileName.c_str())) {
        ShowMessage("Cannot save file");
        return false;
    }
    m_savedStateText = StateFileText(state);
    return true;
}

bool TForm1::WindowStateText(std::string& text)
{
    // Read as a command reads it, in reporting mode, so that the first value that cannot be read
    // stops the reading; any message at all (the fit-variable table reports and reads on) marks
    // a window that a save would not write as it stands.
    const UnreadableCell reported = m_reportedUnreadableCell;
    CStateHandler state;
    bool read = false;
    bool messages = false;
    {
        QuietMessages quiet;
        read = ReadStateFromGui(state, 1);
        messages = quiet.AnyShown();
    }
    // The layer table's note of the cell it last named is for the user's own readings.
    m_reportedUnreadableCell = reported;
    if (!read || messages)
        return false;
    text = StateFileText(state);
    return true;
}

void TForm1::RecordSavedState()
{
    std::string text;
    if (WindowStateText(text))
        m_savedStateText = std::move(text);
    else
        m_savedStateText.reset();
}

bool TForm1::StateMayBeLeft(const std::string& question)
{
    std::string text;
    if (m_savedStateText && WindowStateText(text) && text == *m_savedStateText)
        return true;
    const std::string caption = Application ? Application->Title() : std::string();
    switch (Dialogs().MessageBox(question, caption, MB_SAVEDISCARDCANCEL | MB_ICONWARNING)) {
    case IDYES:
        return SaveState();
    case IDNO:
        return true;
    default:
        return false;
    }
}

void TForm1::NameStateFile(const std::string& fileName)
{
    SetCaption("Ombrix - " + fileName);
    CurrentStateFileName = fileName;
    WorkingDirectory = ExtractFilePath(fileName);
    DebugFrame->Memo1->Lines()->Add("current directory: " + WorkingDirectory);
}

void TForm1::LadeProgrammzustand1Click(TObject*)
{
    TOpenDialog dialog(this);
    dialog.DefaultExt = "all";
    dialog.Filter = "proram state (*.all)|*.all|All files (*.*)|*.*";
    if (!dialog.Execute())
        return;
    if (!StateMayBeLeft(kOpenQuestion))
        return;
    // A running fit or evolution would go on writing its redraws, and at its end its fitted
    // values, into the state opened now.
    StopWorkersAndRunTheirEnds();
    // A file that did not load leaves the window's file, directory and chart as they were.
    if (LoadStateFile(dialog.FileName)) {
        ClearChart();
        NameStateFile(dialog.FileName);
    }
}

bool TForm1::SaveStateAs()
{
    TSaveDialog dialog(this);
    dialog.DefaultExt = "all";
    dialog.Filter = "program state|*.all";
    if (!dialog.Execute())
        return false;
    if (!SaveStateFile(dialog.FileName))
        return false;
    NameStateFile(dialog.FileName);
    return true;
}

bool TForm1::SaveState()
{
    if (CurrentStateFileName.empty())
        return SaveStateAs();
    return SaveStateFile(CurrentStateFileName);
}

void TForm1::SpeicherProgrammzustand1Click(TObject*)
{
    SaveStateAs();
}

void TForm1::Savestate1Click(TObject*)
{
    SaveState();
}

bool TForm1::StateMayBeClosed()
{
    return StateMayBeLeft(kCloseQuestion);
}
