#include "gui/shell/toolkit/Forms.h"

#include "gui/shell/toolkit/Dialogs.h"
#include "gui/shell/toolkit/Menus.h"
#include "gui/shell/toolkit/SysUtils.h"
#include "gui/shell/toolkit/Threads.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <clocale>
#include <cstdio>
#include <locale.h>

namespace tk
{

TApplication* Application = nullptr;

void CallHandler(const std::function<void()>& call)
{
    try {
        call();
    } catch (...) {
        try {
            if (Application) {
                Application->HandleCurrentException();
            } else {
                std::fputs("Exception in an event handler\n", stderr);
            }
        } catch (...) {
            std::fputs("Exception while showing an exception\n", stderr);
        }
    }
}

// ---- TFrame

TFrame::TFrame(TComponent* owner, std::string className)
    : TControlImpl<QWidget>(owner, std::move(className))
{
}

// ---- TForm

namespace
{
// The client area: paints the form's canvas bitmap under the controls.
class FormClient : public QWidget
{
public:
    FormClient(TForm* form, QWidget* parent) : QWidget(parent), m_form(form) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (const TBitmap* b = m_form->CanvasBitmap(); b && !b->Image().isNull()) {
            QPainter p(this);
            p.drawImage(0, 0, b->Image());
        }
    }

private:
    TForm* m_form;
};
} // namespace

TForm::TForm(TComponent* owner, std::string className)
    : TControlImpl<QWidget>(owner, std::move(className)), m_client(new FormClient(this, this))
{
    // A form is a window of its own whoever owns it, and goes with its owner.
    setParent(nullptr);
    DeleteWithOwner();
    ApplyWindowFlags();
    TControl::SetVisible(false);
    TFont font;
    SetFont(font);
    SetColor(clBtnFace);
    m_client->setGeometry(0, 0, width(), height());
}

TForm::~TForm()
{
    if (Application && Application->MainForm() == this)
        Application->Terminate();
}

int TForm::ClientWidth() const
{
    return m_client->width();
}
int TForm::ClientHeight() const
{
    return m_client->height();
}

void TForm::Layout()
{
    const int menuHeight = m_menuBar ? m_menuBar->sizeHint().height() : 0;
    if (m_menuBar)
        m_menuBar->setGeometry(0, 0, width(), menuHeight);
    m_client->setGeometry(0, menuHeight, width(), std::max(0, height() - menuHeight));
}

void TForm::SetClientSize(int width, int height)
{
    const int menuHeight = m_menuBar ? m_menuBar->sizeHint().height() : 0;
    SetGeometryInternal(Left(), Top(), width, height + menuHeight);
}

void TForm::SetBounds(int left, int top, int width, int height)
{
    SetGeometryInternal(left, top, width, height);
}

void TForm::SetMinSize(int width, int height)
{
    setMinimumSize(width, height);
}

void TForm::SizeChanged()
{
    Layout();
    if (m_canvasBitmap) {
        const int oldW = m_canvasBitmap->Width(), oldH = m_canvasBitmap->Height();
        m_canvasBitmap->SetSize(ClientWidth(), ClientHeight());
        // New area in the form's colour.
        TCanvas* c = m_canvasBitmap->Canvas();
        const TBrush keep = c->Brush;
        c->Brush = TBrush{Color(), bsSolid};
        c->FillRect({oldW, 0, ClientWidth(), ClientHeight()});
        c->FillRect({0, oldH, ClientWidth(), ClientHeight()});
        c->Brush = keep;
    }
    TControl::SizeChanged();
}

TCanvas* TForm::Canvas()
{
    if (!m_canvasBitmap) {
        m_canvasBitmap = std::make_unique<TBitmap>(ClientWidth(), ClientHeight());
        TCanvas* c = m_canvasBitmap->Canvas();
        c->Brush.Color = Color();
        c->FillRect({0, 0, ClientWidth(), ClientHeight()});
        c->Brush.Color = clWhite;
        c->Font = Font();
        c->Changed = [this] { m_client->update(); };
    }
    return m_canvasBitmap->Canvas();
}

void TForm::SetMenu(TMainMenu* menu)
{
    m_menu = menu;
    if (!menu) {
        delete m_menuBar;
        m_menuBar = nullptr;
    } else {
        if (!m_menuBar)
            m_menuBar = new QMenuBar(this);
        menu->FillMenuBar(m_menuBar);
        m_menuBar->show();
    }
    Layout();
    ApplyAnchorsToChildren();
}

void TForm::RefreshMenu()
{
    if (m_menu && m_menuBar)
        m_menu->FillMenuBar(m_menuBar);
}

void TForm::ApplyWindowFlags()
{
    Qt::WindowFlags flags = Qt::Window;
    if (m_borderStyle == bsNone)
        flags |= Qt::FramelessWindowHint;
    else if (m_borderStyle == bsDialog)
        flags |= Qt::Dialog;
    if (m_formStyle == fsStayOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    const bool wasVisible = isVisible();
    setWindowFlags(flags);
    if (wasVisible)
        show(); // changing the flags of a window hides it
}

void TForm::SetBorderStyle(TBorderStyle style)
{
    m_borderStyle = style;
    ApplyWindowFlags();
}

void TForm::SetFormStyle(TFormStyle style)
{
    m_formStyle = style;
    ApplyWindowFlags();
}

namespace
{
// The offscreen platform draws no windows on a screen: no opacity, no stacking order.
bool Offscreen()
{
    return QGuiApplication::platformName() == "offscreen";
}
} // namespace

void TForm::SetAlphaBlend(bool value)
{
    m_alphaBlend = value;
    if (!Offscreen())
        setWindowOpacity(value ? m_alphaBlendValue / 255.0 : 1.0);
}

void TForm::SetAlphaBlendValue(int value)
{
    m_alphaBlendValue = std::clamp(value, 0, 255);
    if (m_alphaBlend && !Offscreen())
        setWindowOpacity(m_alphaBlendValue / 255.0);
}

void TForm::Centre()
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    TForm* main = Application ? Application->MainForm() : nullptr;
    if (Position == poOwnerFormCenter)
        if (auto* ownerForm = dynamic_cast<TForm*>(Owner()))
            main = ownerForm;
    const bool mainShown = main && main != this && main->isVisible();
    // The frame's size: the window's own once the window system has framed it, else estimated
    // with the frame of the main window (a window without a border has none).
    QSize frame = frameGeometry().size();
    if (frame == size() && mainShown && !(windowFlags() & Qt::FramelessWindowHint))
        frame += main->frameGeometry().size() - main->size();
    // Where the frame's top left corner goes: the designed place, or centred on the screen's
    // free area or on the main window.
    QRect area;
    if (Position == poScreenCenter)
        area = available;
    else if (Position == poMainFormCenter || Position == poOwnerFormCenter)
        area = mainShown ? main->frameGeometry() : available;
    QPoint place = pos();
    if (area.isValid())
        place = area.topLeft() +
                QPoint((area.width() - frame.width()) / 2, (area.height() - frame.height()) / 2);
    // The whole frame inside the free area of the screen where it fits, else its top left
    // corner, so that the title bar can always be reached.
    place.setX(
        std::max(available.left(), std::min(place.x(), available.right() + 1 - frame.width())));
    place.setY(
        std::max(available.top(), std::min(place.y(), available.bottom() + 1 - frame.height())));
    // A position given before the window exists is the frame's (the window manager keeps the
    // frame's corner there); for a window that exists but has never been framed, the window
    // is told so itself.
    move(place);
    if (QWindow* window = windowHandle(); window && frameGeometry() == geometry())
        window->setFramePosition(place);
}

void TForm::SetVisible(bool visible)
{
    if (visible && !isVisible())
        Centre();
    TControl::SetVisible(visible);
    if (visible && !Offscreen())
        raise();
}

void TForm::Close()
{
    const bool isMain = Application && Application->MainForm() == this;
    TCloseAction action = isMain ? caFree : caHide;
    if (OnClose)
        CallHandler([&] { OnClose(this, action); });
    if (action == caNone)
        return;
    Hide();
    if (isMain && Application)
        Application->Terminate();
}

void TForm::DoCreate()
{
    Fire(OnCreate, this);
}

void TForm::closeEvent(QCloseEvent* event)
{
    // The window system's close button: the form decides through Close.
    event->ignore();
    Close();
}

void TForm::showEvent(QShowEvent* event)
{
    TControlImpl<QWidget>::showEvent(event);
    Layout();
    if (TransparentColor) {
        // The colour becomes a hole in the window's shape.
        const QPixmap picture = grab();
        setMask(picture.createMaskFromColor(ToQColor(TransparentColorValue), Qt::MaskInColor));
    }
    Fire(OnShow, this);
}

void TForm::hideEvent(QHideEvent* event)
{
    TControlImpl<QWidget>::hideEvent(event);
    Fire(OnHide, this);
}

// ---- TApplication

TApplication::TApplication(int& argc, char** argv) : TComponent(nullptr, "TApplication")
{
    if (!QApplication::instance())
        m_qapp = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    Application = this;
    TThread::ResetAfterShutdown();
}

TApplication::~TApplication()
{
    Shutdown();
    DestroyComponents();
    m_qapp.reset();
    if (Application == this)
        Application = nullptr;
}

void TApplication::Initialize()
{
    SetDecimalSeparator(DecimalSeparatorOfProcessLocale());
    std::setlocale(LC_NUMERIC, "C");
    if (!m_threadLocale) {
        locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        if (c) {
            uselocale(c);
            m_threadLocale = c;
        }
    }
}

void TApplication::SetTitle(const std::string& title)
{
    m_title = title;
    QApplication::setApplicationDisplayName(QString::fromStdString(title));
}

void TApplication::AdoptForm(TForm* form)
{
    m_forms.push_back(form);
    m_creationLog.push_back(form->ClassName());
    if (!m_mainForm)
        m_mainForm = form;
}

namespace
{
std::vector<std::function<void()>>& NextRunCalls()
{
    static std::vector<std::function<void()>> calls;
    return calls;
}
} // namespace

void TApplication::QueueForNextRun(std::function<void()> call)
{
    NextRunCalls().push_back(std::move(call));
}

void TApplication::Run()
{
    for (auto& call : NextRunCalls())
        m_onRun.push_back(std::move(call));
    NextRunCalls().clear();
    if (m_terminated)
        return;
    for (auto& call : m_onRun)
        QTimer::singleShot(0, [call] { CallHandler(call); });
    m_onRun.clear();
    QApplication::exec();
}

void TApplication::Terminate()
{
    m_terminated = true;
    // exit, not quit: quit asks every window to close first and gives up at the first that
    // refuses, and a form decides its own closing (a non-main one only hides), so with several
    // windows open the run would go on.
    QCoreApplication::exit(0);
}

void TApplication::ProcessMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::QueueOnRun(std::function<void()> call)
{
    m_onRun.push_back(std::move(call));
}

void TApplication::ShowException(const std::exception* e)
{
    const std::string text = e ? e->what() : std::string();
    if (OnException)
        OnException(text);
    else
        Dialogs().ExceptionBox(text);
}

void TApplication::HandleCurrentException()
{
    try {
        throw;
    } catch (const std::exception& e) {
        ShowException(&e);
    } catch (...) {
        ShowException(nullptr);
    }
}

void TApplication::AddShutdownHook(std::function<void()> hook)
{
    m_shutdownHooks.push_back(std::move(hook));
}

void TApplication::Shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    for (auto& hook : m_shutdownHooks)
        CallHandler(hook);
    m_shutdownHooks.clear();
    // Every worker ends before the windows it might reach go.
    TThread::StopAll();
    while (!m_forms.empty()) {
        TForm* form = m_forms.back();
        m_forms.pop_back();
        if (form == m_mainForm)
            m_mainForm = nullptr;
        delete form;
    }
    m_mainForm = nullptr;
    if (m_threadLocale) {
        uselocale(LC_GLOBAL_LOCALE);
        freelocale(static_cast<locale_t>(m_threadLocale));
        m_threadLocale = nullptr;
    }
}

} // namespace tk
