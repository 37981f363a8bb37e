#pragma once
// Message boxes, the exception box and the open, save and colour dialogs, all through one
// replaceable dialog service: the window system's dialogs in the program, a recording service
// that answers from a queue in tests.

#include "gui/shell/toolkit/Classes.h"
#include "gui/shell/toolkit/Graphics.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace tk
{

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
// Button sets and results of MessageBox (the classic values: IDOK 1, IDCANCEL 2, IDYES 6, IDNO 7).
// MB_SAVEDISCARDCANCEL shows "Save", "Discard" and "Cancel" and answers IDYES for "Save", IDNO
// for "Discard" and IDCANCEL for "Cancel" or a box closed without a choice. MB_DEFBUTTON2 makes
// the second button the one Enter presses.
enum : int {
    MB_OK = 0,
    MB_OKCANCEL = 1,
    MB_YESNO = 4,
    MB_SAVEDISCARDCANCEL = 7,
    MB_ICONERROR = 0x10,
    MB_ICONWARNING = 0x30,
    MB_DEFBUTTON2 = 0x100
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

struct FileDialogRequest {
    bool save = false;
    std::string title;
    // "Description|pattern|Description|pattern" as the window designer writes it.
    std::string filter;
    std::string initialDir;
    std::string fileName;
};

class DialogService
{
public:
    virtual ~DialogService() = default;
    // A plain message box with an OK button.
    virtual void Message(const std::string& text) = 0;
    // A box with a caption and a set of buttons; returns IDOK, IDCANCEL, IDYES or IDNO.
    virtual int MessageBox(const std::string& text, const std::string& caption, int flags) = 0;
    virtual void ExceptionBox(const std::string& text) = 0;
    // False when cancelled; otherwise `fileName` is the chosen file.
    virtual bool FileDialog(const FileDialogRequest& request, std::string& fileName) = 0;
    virtual bool ColorDialog(TColor& color) = 0;
};

// The service in use (the window system's until another is installed).
DialogService& Dialogs();
// Installs a service and returns the one it replaces; nullptr restores the window system's.
std::shared_ptr<DialogService> SetDialogService(std::shared_ptr<DialogService> service);

// Records every dialog; modal questions take their answers from a queue, else cancel.
class RecordingDialogService : public DialogService
{
public:
    enum class Kind { Message, MessageBox, Exception, OpenFile, SaveFile, Color };
    struct Entry {
        Kind kind;
        std::string text;
    };
    struct Answer {
        bool accept = false;
        int result = IDCANCEL;
        std::string fileName;
        TColor color = 0;
    };

    void Message(const std::string& text) override;
    int MessageBox(const std::string& text, const std::string& caption, int flags) override;
    void ExceptionBox(const std::string& text) override;
    bool FileDialog(const FileDialogRequest& request, std::string& fileName) override;
    bool ColorDialog(TColor& color) override;

    void QueueAnswer(Answer answer) { answers.push_back(std::move(answer)); }
    void QueueFile(const std::string& fileName) { answers.push_back({true, IDOK, fileName, 0}); }
    void QueueCancel() { answers.push_back({}); }
    std::vector<std::string> Texts(Kind kind) const;

    std::vector<Entry> entries;
    std::vector<FileDialogRequest> fileRequests;
    std::deque<Answer> answers;

private:
    Answer Next();
};

void ShowMessage(const std::string& text);

// The save dialog asks before it replaces the file chosen in it; a program that writes another
// name (an extension added or changed) asks the same question about that one when it exists:
// true when `fileName` may be written, false after "No" or when the box was closed. `chosen` is
// the dialog's answer, `title` its caption.
bool MayReplaceFile(const std::string& chosen, const std::string& fileName,
                    const std::string& title);

// Open and save dialogs: FileName, Filter, DefaultExt ("all", also written "*.all" or ".all"),
// appended only to a chosen name without an extension. A save dialog whose extension makes an
// existing file's name asks before replacing it, and "No" there is a cancel.
class TOpenDialog : public TComponent
{
public:
    explicit TOpenDialog(TComponent* owner, std::string className = "TOpenDialog");
    virtual bool Execute();
    std::string FileName;
    std::string Filter;
    std::string DefaultExt;
    std::string InitialDir;
    std::string Title;

protected:
    bool m_save = false;
};

class TSaveDialog : public TOpenDialog
{
public:
    explicit TSaveDialog(TComponent* owner);
};

class TColorDialog : public TComponent
{
public:
    explicit TColorDialog(TComponent* owner);
    bool Execute();
    TColor Color = clBlack;
};

// The extension DefaultExt gives: without "*." or ".".
std::string CleanDefaultExt(const std::string& defaultExt);
// The name with ".ext" added when it has no extension of its own.
std::string WithDefaultExt(const std::string& fileName, const std::string& defaultExt);

} // namespace tk
