#pragma once
// Drawing: pens, brushes, the canvas over an image or over a widget being painted, and
// off-screen bitmaps.

#include "gui/shell/toolkit/Classes.h"
#include "gui/shell/toolkit/Graphics.h"

#include <QImage>

#include <functional>
#include <string>

class QPainter;

namespace tk
{

enum TPenStyle { psSolid, psDash, psDot, psClear };
struct TPen {
    TColor Color = clBlack;
    int Width = 1;
    TPenStyle Style = psSolid;
};

// bsClear: shapes are not filled and text is drawn without its background; bsDiagCross: only the
// hatch lines are drawn, what lies below shows through.
enum TBrushStyle { bsSolid, bsClear, bsDiagCross, bsCross, bsHorizontal, bsVertical };
struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
};

class TBitmap;

// A canvas draws on an image (a bitmap's) or, while a control paints, on that control. Without a
// target every call does nothing. Coordinates are pixels; rectangles exclude their right and
// bottom edges.
class TCanvas
{
public:
    TCanvas() = default;
    explicit TCanvas(QImage* image) : m_image(image) {}
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TPen Pen;
    TBrush Brush;
    TFont Font;

    void FillRect(const TRect& r);
    void FrameRect(const TRect& r);
    // Outline with the pen, interior with the brush.
    void Rectangle(int x1, int y1, int x2, int y2);
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    TPoint PenPos() const { return m_penPos; }
    TColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor color);
    // Text with its top left corner at (x, y), on the brush colour unless the brush is clear.
    // In the "Symbol" face Latin letters show as their Greek counterparts (d delta, b beta,
    // s sigma ...).
    void TextOut(int x, int y, const std::string& text);
    int TextWidth(const std::string& text) const;
    int TextHeight(const std::string& text) const;
    // Copies a bitmap with its top left corner at (x, y).
    void Draw(int x, int y, const TBitmap& bitmap);

    // The target: an image, or a painter that is active on a control.
    void SetImage(QImage* image) { m_image = image; }
    void SetPainter(QPainter* painter) { m_painter = painter; }
    QPainter* ActivePainter() const { return m_painter; }

    // Runs after every drawing call (a control showing the image repaints).
    std::function<void()> Changed;

private:
    void Paint(const std::function<void(QPainter&)>& draw);
    QImage* m_image = nullptr;
    QPainter* m_painter = nullptr;
    TPoint m_penPos;
};

// The Greek letter the "Symbol" face shows for a Latin one (other characters unchanged).
std::string SymbolFaceText(const std::string& text);

class TBitmap
{
public:
    TBitmap();
    TBitmap(int width, int height);
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int Width() const { return m_image.width(); }
    int Height() const { return m_image.height(); }
    // Keeps the pixels that fit; new pixels are white. 0 x 0 is allowed.
    void SetSize(int width, int height);
    void SetWidth(int w) { SetSize(w, Height()); }
    void SetHeight(int h) { SetSize(Width(), h); }
    TCanvas* Canvas() { return &m_canvas; }
    const QImage& Image() const { return m_image; }
    // Writes a Windows bitmap: to a temporary name first, then renamed, so a failed write keeps
    // an older file; a failure raises an Exception naming the file.
    void SaveToFile(const std::string& fileName) const;

private:
    QImage m_image;
    TCanvas m_canvas;
};

} // namespace tk
