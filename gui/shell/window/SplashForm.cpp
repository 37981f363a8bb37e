/*
 * Shows a borderless, always-on-top splash window that fades out. Its picture is drawn once into
 * m_picture by Picture() and copied by paintEvent. The picture shows a rounded card on a magenta
 * background, and magenta is the transparent colour, so only the card is visible. Timer1 fires
 * after 3000 ms and hands over to Timer2, which lowers the alpha by 10 every 10 ms until the form
 * closes.
 */
#include "gui/shell/window/SplashForm.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <complex>

using namespace tk;

TSplashForm::TSplashForm(TComponent* owner) : TForm(owner, "TSplashForm"), m_picture(Picture())
{
    SetName("SplashForm");
    SetBorderStyle(bsNone);
    SetFormStyle(fsStayOnTop);
    Position = poMainFormCenter;
    SetAlphaBlend(true);
    SetAlphaBlendValue(255);
    TransparentColor = true;
    TransparentColorValue = clFuchsia;
    // The client area equals the picture size, so paintEvent draws the image at 0, 0 without
    // scaling.
    SetClientSize(PictureWidth, PictureHeight);

    Timer1 = new TTimer(this);
    Timer1->SetName("Timer1");
    Timer1->SetInterval(3000);
    Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };
    Timer2 = new TTimer(this);
    Timer2->SetName("Timer2");
    Timer2->SetEnabled(false);
    Timer2->SetInterval(10);
    Timer2->OnTimer = [this](TObject* s) { Timer2Timer(s); };

    // Shown at once, over the already visible main window.
    Show();
}

void TSplashForm::Timer1Timer(TObject*)
{
    // Timer1 is switched off here so the hand-over happens only once.
    Timer2->SetEnabled(true);
    Timer1->SetEnabled(false);
}

void TSplashForm::Timer2Timer(TObject*)
{
    // Starting at 255, the alpha reaches 5 after 25 ticks (255 - 250), roughly 250 ms, and the
    // form then closes.
    SetAlphaBlendValue(AlphaBlendValue() - 10);
    if (AlphaBlendValue() <= 5) {
        Close();
        Timer2->SetEnabled(false);
    }
}

void TSplashForm::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, m_picture);
}

namespace
{

// Specular reflectivity of one film on a substrate (two sharp interfaces, Airy sum), used only
// to draw a curve with Kiessig fringes: qz in 1/Angstrom, thickness in Angstrom, the squared
// critical wave vectors of film and substrate in 1/Angstrom^2.
double FilmReflectivity(double qz, double thickness, double qc2Film, double qc2Substrate)
{
    using C = std::complex<double>;
    const C k0 = qz / 2.0;
    // The small positive imaginary part keeps the argument off the negative real axis. Below the
    // critical edge, std::sqrt then returns a root with positive imaginary part, a decaying wave,
    // instead of landing on the branch cut.
    const C k1 = std::sqrt(C(qz * qz / 4.0 - qc2Film / 4.0, 1e-7));
    const C k2 = std::sqrt(C(qz * qz / 4.0 - qc2Substrate / 4.0, 1e-7));
    const C r01 = (k0 - k1) / (k0 + k1);
    const C r12 = (k1 - k2) / (k1 + k2);
    // Well above the edge k1 is close to qz / 2, so the phase is about exp(i qz d). Fringes repeat
    // every 2 pi / d in qz, about 0.042 per Angstrom for the 150 Angstrom film.
    const C phase = std::exp(C(0, 2) * k1 * thickness);
    const C r = (r01 + r12 * phase) / (1.0 + r01 * r12 * phase);
    // std::norm gives |r|^2, the reflected intensity.
    return std::norm(r);
}

} // namespace

QImage TSplashForm::Picture()
{
    QImage image(PictureWidth, PictureHeight, QImage::Format_RGB32);
    // This is the same colour as TransparentColorValue, so the area outside the rounded card
    // becomes see-through.
    image.fill(QColor(255, 0, 255));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QPainterPath card;
    card.addRoundedRect(QRectF(0.5, 0.5, PictureWidth - 1, PictureHeight - 1), 28, 28);
    QLinearGradient sky(0, 0, 0, PictureHeight);
    sky.setColorAt(0, QColor(12, 24, 58));
    sky.setColorAt(1, QColor(30, 62, 110));
    p.fillPath(card, sky);
    // From here on, everything drawn is clipped to the card's rounded outline.
    p.setClipPath(card);

    // The layer stack: substrate, film and cap, with an X-ray beam reflected at the surface.
    const int stackTop = 300, stackLeft = 40, stackWidth = 220;
    p.fillRect(stackLeft, stackTop, stackWidth, 14, QColor(190, 200, 215));
    p.fillRect(stackLeft, stackTop + 14, stackWidth, 46, QColor(150, 96, 60));
    p.fillRect(stackLeft, stackTop + 60, stackWidth, 90, QColor(96, 104, 120));
    QPen beam(QColor(255, 220, 90), 3);
    p.setPen(beam);
    // Incoming and outgoing rays have equal and opposite slopes (100 across, 80 up), so the drawn
    // reflection is specular.
    p.drawLine(QPointF(stackLeft + 10, stackTop - 80), QPointF(stackLeft + 110, stackTop));
    p.drawLine(QPointF(stackLeft + 110, stackTop), QPointF(stackLeft + 210, stackTop - 80));

    // Its reflectivity against qz on a logarithmic scale: the critical edge, then fringes.
    const QRectF plot(300, 150, 260, 240);
    p.setPen(QPen(QColor(120, 150, 200), 1));
    p.drawRect(plot);
    QPainterPath curve;
    for (int i = 0; i <= 400; ++i) {
        // qz runs from 0.005 to 0.25 in 400 steps of 0.0006125 per Angstrom.
        const double qz = 0.005 + i * (0.25 - 0.005) / 400;
        // FilmReflectivity divides these by 4, so film and substrate reflect totally up to qz/2 =
        // 0.0075 and 0.0032, that is qz 0.015 and 0.0064.
        const double r = FilmReflectivity(qz, 150.0, 0.0075 * 0.0075 * 4.0, 0.0032 * 0.0032 * 4.0);
        // -log10 r from 0 to 9 maps onto the plot height, so r = 1e-3 lies one third down.
        // Clamping r at 1e-9 keeps the logarithm finite, and the min below keeps points inside the
        // frame.
        const double y = plot.top() + (-std::log10(std::max(r, 1e-9))) / 9.0 * plot.height();
        const QPointF point(plot.left() + i * plot.width() / 400, std::min(y, plot.bottom()));
        if (i == 0)
            curve.moveTo(point);
        else
            curve.lineTo(point);
    }
    p.setPen(QPen(QColor(120, 230, 160), 2));
    p.drawPath(curve);

    QFont title("Liberation Sans");
    title.setPixelSize(64);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(240, 244, 255));
    p.drawText(QRectF(40, 36, 520, 80), Qt::AlignLeft | Qt::AlignVCenter, "Ombrix");
    QFont subtitle("Liberation Sans");
    subtitle.setPixelSize(18);
    p.setFont(subtitle);
    p.setPen(QColor(190, 205, 235));
    p.drawText(QRectF(44, 112, 520, 28), Qt::AlignLeft | Qt::AlignVCenter,
               "X-ray reflectivity of thin-film stacks");
    p.drawText(QRectF(44, 138, 250, 28), Qt::AlignLeft | Qt::AlignVCenter, "resonant and magnetic");
    return image;
}
