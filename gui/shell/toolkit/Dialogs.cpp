/*
 * Sends every modal dialog the toolkit shows through one replaceable DialogService: messages,
 * questions, exception boxes, and file and colour choosers. The default service shows Qt message
 * boxes and non-native Qt file dialogs, parented to the active window. SetDialogService swaps in
 * another service, such as RecordingDialogService, which logs each request and answers from a
 * queue. TOpenDialog, TSaveDialog and TColorDialog build requests from their public fields and go
 * through Dialogs(), so a replaced service covers them too. Saving adds the default extension and
 * asks before replacing an existing file the dialog did not ask about.
 */
#include "gui/shell/toolkit/Dialogs.h"

#include "gui/shell/toolkit/Forms.h"
#include "gui/shell/toolkit/SysUtils.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace tk
{

namespace
{

// Falls back to the main form's widget when no application window is active; the result can still
// be null.
QWidget* ActiveWindow()
{
    QWidget* w = QApplication::activeWindow();
    if (!w && Application && Application->MainForm())
        w = Application->MainForm()->Widget();
    return w;
}

// The title is empty when there is no Application.
QString Caption()
{
    return QString::fromStdString(Application ? Application->Title() : std::string());
}

// "Text (*.all)|*.all|All|*.*" becomes "Text (*.all) (*.all);;All (*.*)".
QString QtFilter(const std::string& filter)
{
    QStringList parts = QString::fromStdString(filter).split('|');
    QStringList result;
    // Parts are taken in pairs, so a trailing description without a pattern is dropped. A
    // pattern's ';' separators become spaces.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        result << parts[i] + " (" + parts[i + 1].split(';').join(' ') + ")";
    return result.join(";;");
}

class QtDialogService : public DialogService
{
public:
    void Message(const std::string& text) override
    {
        QMessageBox::information(ActiveWindow(), Caption(), QString::fromStdString(text));
    }
    // The low nibble of flags chooses the buttons and the next nibble the icon. Any other button
    // value gives Ok alone, and any other icon value gives Information. Save maps to IDYES and
    // Discard to IDNO, so callers test the same results as for a yes/no box. Any other result
    // gives IDCANCEL.
    int MessageBox(const std::string& text, const std::string& caption, int flags) override
    {
        QMessageBox::StandardButtons buttons = QMessageBox::Ok;
        if ((flags & 0xF) == MB_OKCANCEL)
            buttons = QMessageBox::Ok | QMessageBox::Cancel;
        else if ((flags & 0xF) == MB_YESNO)
            buttons = QMessageBox::Yes | QMessageBox::No;
        else if ((flags & 0xF) == MB_SAVEDISCARDCANCEL)
            buttons = QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel;
        const QMessageBox::Icon icon = (flags & 0xF0) == MB_ICONERROR ? QMessageBox::Critical
                                       : (flags & 0xF0) == MB_ICONWARNING
                                           ? QMessageBox::Warning
                                           : QMessageBox::Information;
        QMessageBox box(icon, QString::fromStdString(caption), QString::fromStdString(text),
                        buttons, ActiveWindow());
        // MB_DEFBUTTON2 takes effect only on Yes/No boxes.
        if ((flags & MB_DEFBUTTON2) && (flags & 0xF) == MB_YESNO)
            box.setDefaultButton(QMessageBox::No);
        switch (box.exec()) {
        case QMessageBox::Ok:
            return IDOK;
        case QMessageBox::Yes:
        case QMessageBox::Save:
            return IDYES;
        case QMessageBox::No:
        case QMessageBox::Discard:
            return IDNO;
        default:
            return IDCANCEL;
        }
    }
    void ExceptionBox(const std::string& text) override
    {
        QMessageBox::critical(ActiveWindow(), Caption(), QString::fromStdString(text));
    }
    // A preset file name takes precedence over the initial directory as the starting path. An
    // empty result means cancel: it returns false and leaves fileName as it was.
    bool FileDialog(const FileDialogRequest& request, std::string& fileName) override
    {
        const QString start = QString::fromStdString(request.fileName.empty() ? request.initialDir
                                                                              : request.fileName);
        const QString chosen =
            request.save ? QFileDialog::getSaveFileName(
                               ActiveWindow(), QString::fromStdString(request.title), start,
                               QtFilter(request.filter), nullptr, QFileDialog::DontUseNativeDialog)
                         : QFileDialog::getOpenFileName(
                               ActiveWindow(), QString::fromStdString(request.title), start,
                               QtFilter(request.filter), nullptr, QFileDialog::DontUseNativeDialog);
        if (chosen.isEmpty())
            return false;
        fileName = chosen.toStdString();
        return true;
    }
    // An invalid colour means the dialog was cancelled, and color is left unchanged.
    bool ColorDialog(TColor& color) override
    {
        const QColor c = QColorDialog::getColor(ToQColor(color), ActiveWindow());
        if (!c.isValid())
            return false;
        color = FromQColor(c);
        return true;
    }
};

// The default service is created on first use, as a function-local static.
std::shared_ptr<DialogService>& Current()
{
    static std::shared_ptr<DialogService> service = std::make_shared<QtDialogService>();
    return service;
}

} // namespace

DialogService& Dialogs()
{
    return *Current();
}

// Passing null installs a fresh default service. The previous service is returned so that the
// caller can put it back.
std::shared_ptr<DialogService> SetDialogService(std::shared_ptr<DialogService> service)
{
    auto old = Current();
    Current() = service ? std::move(service) : std::make_shared<QtDialogService>();
    return old;
}

// With no answers queued, this returns a value-initialised Answer.
RecordingDialogService::Answer RecordingDialogService::Next()
{
    if (answers.empty())
        return {};
    Answer a = answers.front();
    answers.pop_front();
    return a;
}

void RecordingDialogService::Message(const std::string& text)
{
    entries.push_back({Kind::Message, text});
}

// An OK-only box is logged without using up a queued answer; every other box takes the next one.
int RecordingDialogService::MessageBox(const std::string& text, const std::string&, int flags)
{
    entries.push_back({Kind::MessageBox, text});
    if ((flags & 0xF) == MB_OK)
        return IDOK;
    return Next().result;
}

void RecordingDialogService::ExceptionBox(const std::string& text)
{
    entries.push_back({Kind::Exception, text});
}

// The logged text is the filter, and the whole request is kept in fileRequests.
bool RecordingDialogService::FileDialog(const FileDialogRequest& request, std::string& fileName)
{
    entries.push_back({request.save ? Kind::SaveFile : Kind::OpenFile, request.filter});
    fileRequests.push_back(request);
    const Answer a = Next();
    if (!a.accept)
        return false;
    fileName = a.fileName;
    return true;
}

bool RecordingDialogService::ColorDialog(TColor& color)
{
    entries.push_back({Kind::Color, {}});
    const Answer a = Next();
    if (!a.accept)
        return false;
    color = a.color;
    return true;
}

std::vector<std::string> RecordingDialogService::Texts(Kind kind) const
{
    std::vector<std::string> texts;
    for (const auto& e : entries)
        if (e.kind == kind)
            texts.push_back(e.text);
    return texts;
}

void ShowMessage(const std::string& text)
{
    Dialogs().Message(text);
}

// "*.txt" and ".txt" both give "txt"; any other input comes back unchanged.
std::string CleanDefaultExt(const std::string& defaultExt)
{
    std::string ext = defaultExt;
    if (ext.rfind("*.", 0) == 0)
        ext.erase(0, 2);
    else if (ext.rfind('.', 0) == 0)
        ext.erase(0, 1);
    return ext;
}

// "notes" with "*.txt" gives "notes.txt", while "notes.md" keeps its own extension. An empty name
// or empty extension returns the name unchanged.
std::string WithDefaultExt(const std::string& fileName, const std::string& defaultExt)
{
    const std::string ext = CleanDefaultExt(defaultExt);
    if (ext.empty() || fileName.empty() || !ExtractFileExt(fileName).empty())
        return fileName;
    return fileName + "." + ext;
}

bool MayReplaceFile(const std::string& chosen, const std::string& fileName,
                    const std::string& title)
{
    // The dialog itself asked about the name it returned.
    if (fileName == chosen || !QFileInfo::exists(QString::fromStdString(fileName)))
        return true;
    // The window system's save dialog: its title ("Save As" when it has none), its words, and
    // "No" as the button Enter presses.
    const std::string caption = title.empty() ? "Save As" : title;
    // Only a Yes answer allows the replacement. The question shows the file name without its
    // folder.
    return Dialogs().MessageBox(ExtractFileName(fileName) +
                                    " already exists.\nDo you want to replace it?",
                                caption, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

TOpenDialog::TOpenDialog(TComponent* owner, std::string className)
    : TComponent(owner, std::move(className))
{
    DeleteWithOwner();
}

bool TOpenDialog::Execute()
{
    // Aggregate initialisation, so these values must stay in the order FileDialogRequest declares
    // its fields.
    FileDialogRequest request{m_save, Title, Filter, InitialDir, FileName};
    std::string chosen;
    if (!Dialogs().FileDialog(request, chosen))
        return false;
    // The extension is added after the dialog returns, so the dialog asked only about the name
    // without it. MayReplaceFile therefore checks the longer name separately.
    const std::string fileName = WithDefaultExt(chosen, DefaultExt);
    if (m_save && !MayReplaceFile(chosen, fileName, Title))
        return false;
    // FileName changes only on success. A cancel or a refused replacement keeps the previous
    // value.
    FileName = fileName;
    return true;
}

TSaveDialog::TSaveDialog(TComponent* owner) : TOpenDialog(owner, "TSaveDialog")
{
    m_save = true;
}

TColorDialog::TColorDialog(TComponent* owner) : TComponent(owner, "TColorDialog")
{
    DeleteWithOwner();
}

bool TColorDialog::Execute()
{
    // Color changes in place only when a colour is chosen.
    return Dialogs().ColorDialog(Color);
}

} // namespace tk
