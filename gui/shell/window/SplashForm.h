#pragma once
// The splash window: a borderless, stay-on-top picture over the main window that fades out by
// itself about 3.25 s after it was created.

#include "gui/shell/toolkit/ExtCtrls.h"
#include "gui/shell/toolkit/Forms.h"

#include <QImage>

class TSplashForm : public tk::TForm
{
public:
    explicit TSplashForm(tk::TComponent* owner);

    // Timer 1 (3000 ms) starts the fade: it enables timer 2 and disables itself.
    void Timer1Timer(tk::TObject* Sender);
    // Timer 2 (10 ms) lowers the alpha value by 10 a tick and closes the window at 5 or less.
    void Timer2Timer(tk::TObject* Sender);

    tk::TTimer* Timer1;
    tk::TTimer* Timer2;

    static constexpr int PictureWidth = 593;
    static constexpr int PictureHeight = 449;
    // The picture: the program's name over a layer stack and its reflectivity curve; the
    // corners are fuchsia, the window's transparent colour.
    static QImage Picture();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
};
