/*
 * Implements the canvas drawing calls on top of QPainter, and the bitmap that owns an image and a
 * canvas drawing into it. Each drawing call converts the current Pen, Brush or Font to Qt objects
 * and hands a lambda to Paint. Paint runs it on the active control painter if one is set,
 * otherwise on a fresh painter over the image, and then fires Changed. A bitmap's canvas points at
 * the bitmap's own image, and SetSize replaces that image by assignment, so the canvas stays
 * valid. Saving encodes the image as an uncompressed 24-bit BMP and writes it through a temporary
 * file.
 */
#include "gui/shell/toolkit/Canvas.h"

#include "gui/shell/toolkit/SysUtils.h"

#include <QFile>
#include <QPainter>

#include <cstdio>
#include <unistd.h>

namespace tk
{

namespace
{

// psClear gives no pen at all. Any other style draws at least one pixel wide, even for a zero or
// negative Width, and every style except dash or dot is drawn solid.
QPen ToQPen(const TPen& pen)
{
    if (pen.Style == psClear)
        return QPen(Qt::NoPen);
    QPen p(ToQColor(pen.Color));
    p.setWidth(std::max(1, pen.Width));
    p.setStyle(pen.Style == psDash  ? Qt::DashLine
               : pen.Style == psDot ? Qt::DotLine
                                    : Qt::SolidLine);
    return p;
}

// Every style not listed, including bsSolid, gives a solid fill in the brush colour.
QBrush ToQBrush(const TBrush& brush)
{
    const QColor c = ToQColor(brush.Color);
    switch (brush.Style) {
    case bsClear:
        return QBrush(Qt::NoBrush);
    case bsDiagCross:
        return QBrush(c, Qt::DiagCrossPattern);
    case bsCross:
        return QBrush(c, Qt::CrossPattern);
    case bsHorizontal:
        return QBrush(c, Qt::HorPattern);
    case bsVertical:
        return QBrush(c, Qt::VerPattern);
    default:
        return QBrush(c);
    }
}

// For the "Symbol" face the font is swapped to "Liberation Sans" with its other attributes kept;
// the Greek letters come from SymbolFaceText converting the text, not from the font.
QFont CanvasFont(const TFont& font)
{
    if (font.Name == "Symbol") {
        TFont greek = font;
        greek.Name = "Liberation Sans";
        return ToQFont(greek);
    }
    return ToQFont(font);
}

// Appends one code point as UTF-8.
void AppendUtf8(std::string& out, char32_t c)
{
    // Writes one to three bytes, so only code points below 0x10000 fit; for example 0x100 is below
    // 0x800 and gives 0xC4 then 0x80.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

// Maps ASCII letters byte by byte through the tables, using their offset from 'a' or 'A', and
// copies every other byte unchanged, so multibyte UTF-8 input passes through as is.
std::string SymbolFaceText(const std::string& text)
{
    // The Symbol face's layout: a b c d e f g h i j k l m n o p q r s t u v w x y z.
    static const char32_t lower[26] = {
        0x3B1, 0x3B2, 0x3C7, 0x3B4, 0x3B5, 0x3C6, 0x3B3, 0x3B7, 0x3B9, 0x3D5, 0x3BA, 0x3BB, 0x3BC,
        0x3BD, 0x3BF, 0x3C0, 0x3B8, 0x3C1, 0x3C3, 0x3C4, 0x3C5, 0x3D6, 0x3C9, 0x3BE, 0x3C8, 0x3B6};
    static const char32_t upper[26] = {
        0x391, 0x392, 0x3A7, 0x394, 0x395, 0x3A6, 0x393, 0x397, 0x399, 0x3D1, 0x39A, 0x39B, 0x39C,
        0x39D, 0x39F, 0x3A0, 0x398, 0x3A1, 0x3A3, 0x3A4, 0x3A5, 0x3C2, 0x3A9, 0x39E, 0x3A8, 0x396};
    std::string out;
    for (char ch : text) {
        if (ch >= 'a' && ch <= 'z')
            AppendUtf8(out, lower[ch - 'a']);
        else if (ch >= 'A' && ch <= 'Z')
            AppendUtf8(out, upper[ch - 'A']);
        else
            out += ch;
    }
    return out;
}

// A control's painter is saved and restored around the call so pen, brush and font settings do not
// leak into the control's own painting. Otherwise a painter opens on the image for this call only
// and ends before Changed runs. With neither target, or with a null image, nothing is drawn and
// Changed does not fire.
void TCanvas::Paint(const std::function<void(QPainter&)>& draw)
{
    if (m_painter) {
        m_painter->save();
        draw(*m_painter);
        m_painter->restore();
    } else if (m_image && !m_image->isNull()) {
        QPainter p(m_image);
        draw(p);
    } else {
        return;
    }
    if (Changed)
        Changed();
}

void TCanvas::FillRect(const TRect& r)
{
    Paint([&](QPainter& p) {
        // The exclusive right and bottom become inclusive corners, so {0,0,10,10} fills 10 x 10
        // pixels.
        p.fillRect(QRect(QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Bottom - 1)),
                   ToQBrush(Brush));
    });
}

void TCanvas::FrameRect(const TRect& r)
{
    Paint([&](QPainter& p) {
        // Outlines in the brush colour, not the pen's. The corner is two less than Right and
        // Bottom because Qt's 1-pixel outline reaches one pixel past the rectangle, so {0,0,10,10}
        // covers pixels 0 to 9 on each side.
        p.setPen(QPen(ToQColor(Brush.Color), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(QPoint(r.Left, r.Top), QPoint(r.Right - 2, r.Bottom - 2)));
    });
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    Paint([&](QPainter& p) {
        p.setBrush(ToQBrush(Brush));
        p.setPen(ToQPen(Pen));
        // With a clear pen only the inclusive-corner adjustment applies; with a pen one more pixel
        // is taken off for the outline, so (0,0,10,10) still ends at pixel 9.
        const int w = Pen.Style == psClear ? 0 : 1;
        p.drawRect(QRect(QPoint(x1, y1), QPoint(x2 - 1 - w, y2 - 1 - w)));
    });
}

void TCanvas::MoveTo(int x, int y)
{
    m_penPos = {x, y};
}

void TCanvas::LineTo(int x, int y)
{
    // The start point is copied before drawing; the pen position moves even when there is no
    // target.
    const TPoint from = m_penPos;
    Paint([&](QPainter& p) {
        p.setPen(ToQPen(Pen));
        p.drawLine(from.X, from.Y, x, y);
    });
    m_penPos = {x, y};
}

TColor TCanvas::Pixel(int x, int y) const
{
    // Reads only the image, never the active painter; outside the image, or without one, the
    // result is -1.
    if (!m_image || x < 0 || y < 0 || x >= m_image->width() || y >= m_image->height())
        return -1;
    return FromQColor(m_image->pixelColor(x, y));
}

void TCanvas::SetPixel(int x, int y, TColor color)
{
    // While a control paints, the point goes through the painter and Paint fires Changed.
    // Otherwise the pixel is written directly, out-of-range coordinates are ignored, and Changed
    // fires here.
    if (m_painter) {
        Paint([&](QPainter& p) {
            p.setPen(ToQColor(color));
            p.drawPoint(x, y);
        });
        return;
    }
    if (!m_image || x < 0 || y < 0 || x >= m_image->width() || y >= m_image->height())
        return;
    m_image->setPixelColor(x, y, ToQColor(color));
    if (Changed)
        Changed();
}

void TCanvas::TextOut(int x, int y, const std::string& text)
{
    // Converted once outside the lambda so the same text is measured and drawn.
    const QString shown =
        QString::fromStdString(Font.Name == "Symbol" ? SymbolFaceText(text) : text);
    Paint([&](QPainter& p) {
        p.setFont(CanvasFont(Font));
        const QFontMetrics m(p.font());
        const QRect box(x, y, m.horizontalAdvance(shown), m.height());
        // Any style other than bsClear, hatch styles included, fills the text box with the solid
        // brush colour.
        if (Brush.Style != bsClear)
            p.fillRect(box, ToQColor(Brush.Color));
        p.setPen(ToQColor(Font.Color));
        p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
    });
    // TextWidth applies the same font and conversion, so the pen ends at the right end of the
    // drawn text; this happens even with no target.
    m_penPos = {x + TextWidth(text), y};
}

int TCanvas::TextWidth(const std::string& text) const
{
    const QString shown =
        QString::fromStdString(Font.Name == "Symbol" ? SymbolFaceText(text) : text);
    // Needs no target, since it measures with font metrics only.
    return QFontMetrics(CanvasFont(Font)).horizontalAdvance(shown);
}

int TCanvas::TextHeight(const std::string&) const
{
    // The text is ignored: every string gets the font's line height.
    return QFontMetrics(CanvasFont(Font)).height();
}

void TCanvas::Draw(int x, int y, const TBitmap& bitmap)
{
    // A null image, as a 0 x 0 bitmap has, draws nothing and fires no Changed.
    if (bitmap.Image().isNull())
        return;
    Paint([&](QPainter& p) { p.drawImage(x, y, bitmap.Image()); });
}

// m_image is declared before m_canvas, so its address is valid when the canvas takes it.
TBitmap::TBitmap() : m_canvas(&m_image) {}

TBitmap::TBitmap(int width, int height) : m_canvas(&m_image)
{
    SetSize(width, height);
}

void TBitmap::SetSize(int width, int height)
{
    // Negative sizes clamp to 0; an unchanged size returns at once and keeps the pixels.
    width = std::max(0, width);
    height = std::max(0, height);
    if (width == Width() && height == Height())
        return;
    QImage next;
    if (width > 0 && height > 0) {
        next = QImage(width, height, QImage::Format_RGB32);
        next.fill(Qt::white);
        // Old pixels are copied to the top left, so 4 x 3 resized to 2 x 5 keeps columns 0 and 1
        // of rows 0 to 2, and rows 3 and 4 are white.
        if (!m_image.isNull()) {
            QPainter p(&next);
            p.drawImage(0, 0, m_image);
        }
    }
    // If either side is 0, next is still null here, giving a 0 x 0 bitmap.
    m_image = next;
}

namespace
{

void PutLE(std::string& out, std::uint32_t value, int bytes)
{
    // Low byte first, for the given number of bytes.
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A 24-bit Windows bitmap: file header, BITMAPINFOHEADER, rows bottom-up in blue, green, red,
// each padded to four bytes. A 0 x 0 image is a header alone.
std::string BmpBytes(const QImage& image)
{
    const int w = image.width(), h = image.height();
    // Each row is padded to a multiple of four: w = 5 gives (15 + 3) & ~3 = 16 bytes, one of them
    // padding.
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(w) * 3 + 3) & ~3u;
    const std::uint32_t pixelBytes = rowBytes * static_cast<std::uint32_t>(h);
    std::string out;
    out += "BM";
    // 54 is the header length: 14 bytes of file header (signature and three 4-byte fields) plus
    // the 40-byte info header written below.
    PutLE(out, 54 + pixelBytes, 4);
    PutLE(out, 0, 4);
    PutLE(out, 54, 4);
    PutLE(out, 40, 4);
    PutLE(out, static_cast<std::uint32_t>(w), 4);
    // A positive height marks the rows as bottom-up, matching the loop below.
    PutLE(out, static_cast<std::uint32_t>(h), 4);
    PutLE(out, 1, 2);
    PutLE(out, 24, 2);
    PutLE(out, 0, 4);
    PutLE(out, pixelBytes, 4);
    PutLE(out, 3780, 4); // 96 pixels per inch
    PutLE(out, 3780, 4);
    PutLE(out, 0, 4);
    PutLE(out, 0, 4);
    for (int y = h - 1; y >= 0; --y) {
        // Reads each pixel as a 32-bit QRgb, matching the Format_RGB32 images SetSize makes.
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        std::uint32_t n = 0;
        for (int x = 0; x < w; ++x, n += 3) {
            out += static_cast<char>(qBlue(line[x]));
            out += static_cast<char>(qGreen(line[x]));
            out += static_cast<char>(qRed(line[x]));
        }
        // n counts the bytes written for this row; zeros fill it up to rowBytes.
        for (; n < rowBytes; ++n)
            out += '\0';
    }
    return out;
}

} // namespace

void TBitmap::SaveToFile(const std::string& fileName) const
{
    // The process id keeps two processes saving the same file from sharing one temporary.
    const std::string temporary = fileName + ".tmp" + std::to_string(getpid());
    const std::string bytes = BmpBytes(m_image);
    bool written = false;
    if (FILE* f = std::fopen(temporary.c_str(), "wb")) {
        written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        // fclose's result counts too, since buffered data may fail to reach the file only on
        // close.
        written = (std::fclose(f) == 0) && written;
    }
    // rename replaces fileName only after a complete write; on any failure the temporary is
    // removed and the target is left as it was.
    if (!written || std::rename(temporary.c_str(), fileName.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw Exception("Cannot write the bitmap file " + fileName);
    }
}

} // namespace tk
