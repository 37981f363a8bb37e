/*
 * Each drawing call first checks that its coordinates are finite. It then draws on the toolkit
 * canvas, with coordinates clamped or clipped into a wide pixel range, and, while a QSaveFile is
 * open, appends the matching SVG element as text. OpenSvg writes the header, the drawing calls add
 * elements through Write, and CloseSvg adds the closing tag and commits. Write sets m_writeFailed
 * on the first short write, after which later writes are dropped and CloseSvg reports failure.
 * lastx and lasty carry the pen position from MoveTo to LineTo for both targets.
 */
#include "gui/views/SVGCanvas.h"

#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

using namespace tk;

namespace
{

// Pixels far outside any picture: every finite coordinate is clipped into this range before it
// becomes an int, so the conversion is always defined.
constexpr double kPixelLimit = 1.0e6;

int ToCanvasPixel(double v)
{
    // Clamping before the cast keeps the conversion defined for any finite input: 2.5e6 becomes
    // 1000000 and -3.7 becomes -3. Callers check with Finite first.
    return static_cast<int>(std::clamp(v, -kPixelLimit, kPixelLimit)); // truncates toward zero
}

bool Finite(double a, double b)
{
    return std::isfinite(a) && std::isfinite(b);
}

// "%lf": fixed notation, six decimals, a decimal point whatever the process locale.
std::string Fixed6(double v)
{
    char buffer[400]; // 309 integer digits of the largest double, sign, point, six decimals
    // to_chars writes no terminator; result.ptr points past the last character written, so the
    // string is built from that range.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

// The text as well-formed UTF-8 (invalid bytes become U+FFFD) with the characters that end
// markup escaped.
std::string XmlText(const std::string& text)
{
    // After this round trip the loop walks bytes of valid UTF-8. Multi-byte sequences contain no
    // ASCII bytes, so they pass through the default branch unchanged.
    const QByteArray utf8 = QString::fromUtf8(text.data(), qsizetype(text.size())).toUtf8();
    std::string out;
    out.reserve(std::size_t(utf8.size()));
    for (char c : utf8) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Liang-Barsky: clips the segment to the square of +-kPixelLimit; false when nothing is left.
bool ClipSegment(double& x0, double& y0, double& x1, double& y1)
{
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    double t0 = 0.0;
    double t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    // Each pair encodes one edge: the point at parameter t lies inside that edge when t * p[i] <=
    // q[i]. An edge with negative p is entered and raises t0; one with positive p is left and
    // lowers t1.
    const double q[4] = {x0 + kPixelLimit, kPixelLimit - x0, y0 + kPixelLimit, kPixelLimit - y0};
    for (int i = 0; i < 4; ++i) {
        // The segment is parallel to this edge. It is wholly outside when its start lies beyond
        // the edge; otherwise the edge sets no limit.
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    // Nothing is left when the entering bound passes the leaving bound. The negated comparison
    // also rejects NaN bounds.
    if (!(t0 <= t1))
        return false;
    // Both ends are taken from the original start, so the result runs from t0 to t1 of the same
    // line. For example, (0,0) to (3e6,0) gives t1 = 1e6 / 3e6 = 1/3 from the right edge, ending
    // at (1e6, 0).
    const double ax = x0 + t0 * dx, ay = y0 + t0 * dy;
    const double bx = x0 + t1 * dx, by = y0 + t1 * dy;
    x0 = ax;
    y0 = ay;
    x1 = bx;
    y1 = by;
    return true;
}

bool InsidePixelRange(double x, double y)
{
    return std::fabs(x) <= kPixelLimit && std::fabs(y) <= kPixelLimit;
}

} // namespace

CSVGCanvas::CSVGCanvas(TCanvas* c) : canvas(c) {}

CSVGCanvas::~CSVGCanvas()
{
    CloseSvg();
}

bool CSVGCanvas::OpenSvg(const std::string& fileName, int width, int height)
{
    // An earlier file is ended first; its result is not reported here, and the flag is then reset
    // for the new file.
    CloseSvg();
    m_writeFailed = false;
    auto f = std::make_unique<QSaveFile>(QString::fromStdString(fileName));
    if (!f->open(QIODevice::WriteOnly)) {
        // With no file, the next CloseSvg reports this failure once through the flag.
        m_writeFailed = true;
        return false;
    }
    // Write does nothing until file is set, so the header must follow this move.
    file = std::move(f);
    Write("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n");
    Write("<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 20010904//EN\" "
          "\"http://www.w3.org/TR/2001/REC-SVG-20010904/DTD/svg10.dtd\">\n");
    Write(
        "<svg width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
        "\" xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n");
    Write("<title>Schichtprofil mit E-Feld</title>");
    return !m_writeFailed;
}

bool CSVGCanvas::CloseSvg()
{
    // Without a file, this reports only a failed OpenSvg and clears it, so a second call returns
    // true.
    if (!file)
        return !std::exchange(m_writeFailed, false);
    Write("</svg>");
    // A failed write leaves the save file in its error state: commit then discards the
    // temporary and the older file stays.
    const bool committed = file->commit();
    file.reset();
    const bool ok = committed && !m_writeFailed;
    m_writeFailed = false;
    return ok;
}

void CSVGCanvas::Write(const std::string& text)
{
    if (!file || m_writeFailed)
        return;
    // A short write counts as failure. The flag turns every later Write into a no-op, and
    // cancelWriting keeps the save file from being committed.
    if (file->write(text.data(), qint64(text.size())) != qint64(text.size())) {
        m_writeFailed = true;
        file->cancelWriting();
    }
}

void CSVGCanvas::FillRect(double x1, double y1, double x2, double y2)
{
    if (!Finite(x1, y1) || !Finite(x2, y2))
        return;
    // The corners are ordered so the SVG width and height are never negative; the canvas gets the
    // same ordered corners.
    if (x2 < x1)
        std::swap(x1, x2);
    if (y2 < y1)
        std::swap(y1, y2);
    if (canvas) {
        // Setting a colour makes the brush solid again (text may have left it clear).
        canvas->Brush.Color = fill;
        canvas->Brush.Style = bsSolid;
        canvas->FillRect(
            TRect{ToCanvasPixel(x1), ToCanvasPixel(y1), ToCanvasPixel(x2), ToCanvasPixel(y2)});
    }
    if (file) {
        // Each 0..255 channel becomes two upper-case hex digits: RGB(200, 16, 0) is written as
        // #C81000.
        static const char digits[] = "0123456789ABCDEF";
        std::string colour = "#";
        for (int channel : {GetRValue(fill), GetGValue(fill), GetBValue(fill)}) {
            colour += digits[channel >> 4];
            colour += digits[channel & 15];
        }
        Write(" <rect x=\"" + Fixed6(x1) + "\" y=\"" + Fixed6(y1) + "\" width=\"" +
              Fixed6(x2 - x1) + "\" height=\"" + Fixed6(y2 - y1) + "\" fill=\"" + colour +
              "\" />\n");
    }
}

void CSVGCanvas::TextOut(double x, double y, const std::string& text)
{
    if (!Finite(x, y))
        return;
    // Text is not clipped, so a point outside the pixel range is skipped on the canvas but still
    // written to the file.
    if (canvas && InsidePixelRange(x, y))
        canvas->TextOut(ToCanvasPixel(x), ToCanvasPixel(y), text);
    if (file)
        Write(" <text x=\"" + Fixed6(x) + "\" y=\"" + Fixed6(y + 10.0) + "\"> " + XmlText(text) +
              " </text> ");
}

void CSVGCanvas::MoveTo(double x, double y)
{
    if (!Finite(x, y))
        return;
    if (canvas)
        canvas->MoveTo(ToCanvasPixel(x), ToCanvasPixel(y));
    // The point is remembered even without a canvas, because the SVG line of the next LineTo
    // starts from it.
    lastx = x;
    lasty = y;
}

void CSVGCanvas::LineTo(double x, double y)
{
    if (!Finite(x, y))
        return;
    if (canvas) {
        // When both ends are inside, the canvas pen already sits at the truncated remembered
        // point, so a plain LineTo is enough.
        if (InsidePixelRange(x, y) && InsidePixelRange(lastx, lasty)) {
            canvas->LineTo(ToCanvasPixel(x), ToCanvasPixel(y));
        } else {
            // Otherwise only the clipped part is drawn, with its own MoveTo. The last MoveTo puts
            // the pen on the clamped end point whether or not anything was drawn.
            double x0 = lastx, y0 = lasty, x1 = x, y1 = y;
            if (ClipSegment(x0, y0, x1, y1)) {
                canvas->MoveTo(ToCanvasPixel(x0), ToCanvasPixel(y0));
                canvas->LineTo(ToCanvasPixel(x1), ToCanvasPixel(y1));
            }
            canvas->MoveTo(ToCanvasPixel(x), ToCanvasPixel(y));
        }
    }
    // The file always gets the unclipped end points, even when the canvas drew nothing.
    if (file)
        Write(" <line x1=\"" + Fixed6(lastx) + "\" y1=\"" + Fixed6(lasty) + "\" x2=\"" + Fixed6(x) +
              "\" y2=\"" + Fixed6(y) + "\" style=\"stroke:black; stroke-width:2px;\" />\n");
    lastx = x;
    lasty = y;
}
