#pragma once
// Forms, frames and the application object with its message loop.

#include "gui/shell/toolkit/Canvas.h"
#include "gui/shell/toolkit/Controls.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QApplication;
class QMenuBar;

namespace tk
{

class TMainMenu;

enum TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow };
enum TPosition { poDesigned, poScreenCenter, poMainFormCenter, poOwnerFormCenter };
enum TFormStyle { fsNormal, fsStayOnTop };
enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

// A frame: a container of controls that a form or another container places.
class TFrame : public TControlImpl<QWidget>
{
public:
    explicit TFrame(TComponent* owner, std::string className = "TFrame");
};

// A top-level window. Its client area (below the main menu) holds the controls; Width and
// Height are the whole window's.
class TForm : public TControlImpl<QWidget>
{
public:
    explicit TForm(TComponent* owner, std::string className = "TForm");
    ~TForm() override;

    QWidget* ClientWidget() const override { return m_client; }
    int ClientWidth() const override;
    int ClientHeight() const override;
    void SetClientSize(int width, int height) override;
    void SetClientWidth(int w) { SetClientSize(w, ClientHeight()); }
    void SetClientHeight(int h) { SetClientSize(ClientWidth(), h); }
    void SetBounds(int left, int top, int width, int height) override;
    // The smallest size, measured like Width and Height, that the user can give the window.
    void SetMinSize(int width, int height);

    void SetVisible(bool visible) override;
    // Closing: OnClose decides; the application's main form ends the message loop, any other
    // form hides.
    void Close();

    TMainMenu* Menu() const { return m_menu; }
    void SetMenu(TMainMenu* menu);
    // Rebuilds the menu bar after the main menu's items changed.
    void RefreshMenu();
    QMenuBar* MenuBar() const { return m_menuBar; }

    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TBorderStyle style);
    TPosition Position = poDesigned;
    TFormStyle FormStyle() const { return m_formStyle; }
    void SetFormStyle(TFormStyle style);
    bool AlphaBlend() const { return m_alphaBlend; }
    void SetAlphaBlend(bool value);
    int AlphaBlendValue() const { return m_alphaBlendValue; }
    void SetAlphaBlendValue(int value);
    // Pixels of this colour let what lies behind the window show through.
    bool TransparentColor = false;
    TColor TransparentColorValue = clFuchsia;
    int ModalResult = 0;

    // The form's own drawing surface, under its controls, as large as the client area (made on
    // first use, in the form's colour; resizing keeps what fits).
    TCanvas* Canvas();
    const TBitmap* CanvasBitmap() const { return m_canvasBitmap.get(); }

    // Runs OnCreate; the application calls it once the form is built (after construction).
    virtual void DoCreate();

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TCloseEvent OnClose;

    void SizeChanged() override;

protected:
    void ApplyCaption() override { setWindowTitle(QString::fromStdString(m_caption)); }
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Layout();
    void ApplyWindowFlags();
    // Places the window before it shows, after Position: its frame at the designed place, or
    // centred on the screen's free area or on the main window; the frame's top left corner
    // (its title bar) always inside the screen's free area.
    void Centre();
    QWidget* m_client;
    std::unique_ptr<TBitmap> m_canvasBitmap;
    QMenuBar* m_menuBar = nullptr;
    TMainMenu* m_menu = nullptr;
    TBorderStyle m_borderStyle = bsSizeable;
    TFormStyle m_formStyle = fsNormal;
    bool m_alphaBlend = false;
    int m_alphaBlendValue = 255;
    bool m_closingByProgram = false;
};

// The application object: the window system's application, the forms it created (the first is
// the main form), the message loop, the exception box and what runs at shutdown.
class TApplication : public TComponent
{
public:
    // Creates the window system's application unless one exists.
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // Sets the decimal separator from the user's locale, then gives the process the C locale for
    // numbers (setlocale(LC_NUMERIC, "C")) and this thread a C locale object of its own, so that
    // files, pages and scripts always see a decimal point.
    void Initialize();

    const std::string& Title() const { return m_title; }
    void SetTitle(const std::string& title);
    bool MainFormOnTaskBar = false;
    int HintHidePause() const { return m_hintHidePause; }
    void SetHintHidePause(int ms) { m_hintHidePause = ms; }

    template <class T, class... Args> T* CreateForm(Args&&... args)
    {
        T* form = new T(this, std::forward<Args>(args)...);
        AdoptForm(form);
        form->DoCreate();
        return form;
    }
    TForm* MainForm() const { return m_mainForm; }
    // Class names of the forms in the order CreateForm made them.
    const std::vector<std::string>& CreationLog() const { return m_creationLog; }
    int FormCount() const { return static_cast<int>(m_forms.size()); }
    TForm* Forms(int index) const { return m_forms.at(index); }

    // Runs the message loop until the main form closes or Terminate is called.
    void Run();
    void Terminate();
    bool Terminated() const { return m_terminated; }
    void ProcessMessages();
    // Calls queued to run once the message loop has started.
    void QueueOnRun(std::function<void()> call);
    // The same for the next application object's loop (a test drives a window whose
    // application another routine creates).
    static void QueueForNextRun(std::function<void()> call);

    // The standard exception box: the exception's message (empty for an exception of another
    // kind) through the dialog service.
    void ShowException(const std::exception* e);
    void HandleCurrentException();
    std::function<void(const std::string& message)> OnException;

    // Run in order at shutdown, before the forms are destroyed (threads stop there).
    void AddShutdownHook(std::function<void()> hook);
    // Runs the shutdown hooks and destroys the forms; the destructor does it if not done.
    void Shutdown();

private:
    void AdoptForm(TForm* form);
    std::unique_ptr<QApplication> m_qapp;
    std::string m_title;
    int m_hintHidePause = 2500;
    std::vector<TForm*> m_forms;
    std::vector<std::string> m_creationLog;
    TForm* m_mainForm = nullptr;
    bool m_terminated = false;
    bool m_shutDown = false;
    std::vector<std::function<void()>> m_onRun;
    std::vector<std::function<void()>> m_shutdownHooks;
    void* m_threadLocale = nullptr;
};

// The one application object while one exists.
extern TApplication* Application;

} // namespace tk
