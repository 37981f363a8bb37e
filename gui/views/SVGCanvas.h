#pragma once
// A drawing wrapper over a canvas that also writes every filled rectangle, text and line as an
// SVG element while a file is open: the scalable picture of the layer and field view.

#include "gui/shell/toolkit/Canvas.h"

#include <memory>
#include <string>

class QSaveFile;

class CSVGCanvas
{
public:
    // Draws on `canvas` (not owned); no file, remembered point (0, 0).
    explicit CSVGCanvas(tk::TCanvas* canvas);
    // Ends an open file as CloseSvg does.
    ~CSVGCanvas();
    CSVGCanvas(const CSVGCanvas&) = delete;
    CSVGCanvas& operator=(const CSVGCanvas&) = delete;

    // Starts the file `fileName` (UTF-8) with its head for a picture of width x height pixels.
    // The file replaces an older one only when CloseSvg commits it. False when it cannot be
    // created; drawing then goes on on the canvas alone.
    bool OpenSvg(const std::string& fileName, int width, int height);
    // Writes "</svg>" and puts the file in place of an older one. False when the file could not
    // be created or a write failed: an older file of that name is then left as it was.
    // Without an open file it returns true.
    bool CloseSvg();
    bool SvgOpen() const { return file != nullptr; }

    // The pixel rectangle is filled with `fill`; the corners may come in any order.
    void FillRect(double x1, double y1, double x2, double y2);
    // Text with its top left corner at (x, y) in the canvas's font and background mode; in the
    // file y is the baseline, 10 below the top.
    void TextOut(double x, double y, const std::string& text);
    void MoveTo(double x, double y);
    // A line from the remembered point to (x, y) in the canvas's pen; (x, y) is remembered.
    void LineTo(double x, double y);

    // Canvas coordinates are the doubles truncated toward zero, the file gets the doubles. A call
    // with a coordinate that is not finite draws, writes and remembers nothing; finite
    // coordinates beyond the pixel range are clipped on the canvas only.
    tk::TCanvas* canvas;
    // Fill colour of the next rectangles (0x00BBGGRR), set by the owner.
    tk::TColor fill = tk::clWhite;
    std::unique_ptr<QSaveFile> file;
    double lastx = 0.0;
    double lasty = 0.0;

private:
    void Write(const std::string& text);
    bool m_writeFailed = false;
};
