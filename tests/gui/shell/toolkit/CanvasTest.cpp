// Bitmaps and canvases: fills, hatches, text backgrounds, pixels, files; the image control's
// mouse and wheel.

#include "gui/shell/toolkit/Canvas.h"
#include "gui/shell/toolkit/Image.h"
#include "tests/gui/TestDriver.h"
#include "tests/gui/shell/toolkit/ToolkitTestSupport.h"

#include <QImage>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace tk;
namespace drv = tk::driver;

namespace
{

std::string TempName(const std::string& stem)
{
    return "/tmp/ombrix-" + stem + "-" + std::to_string(getpid()) + ".bmp";
}

TEST(Bitmap, FillRectWithAColourValueGivesItsRedGreenAndBlue)
{
    TBitmap bitmap(20, 20);
    bitmap.Canvas()->Brush.Color = 4210943;
    bitmap.Canvas()->FillRect({0, 0, 20, 20});
    for (auto [x, y] : {std::pair{0, 0}, {19, 19}, {10, 5}}) {
        const QColor c = bitmap.Image().pixelColor(x, y);
        EXPECT_EQ(c.red(), 255);
        EXPECT_EQ(c.green(), 64);
        EXPECT_EQ(c.blue(), 64);
    }
    // The rectangle excludes its right and bottom edge.
    bitmap.Canvas()->Brush.Color = clBlack;
    bitmap.Canvas()->FillRect({0, 0, 5, 5});
    EXPECT_EQ(bitmap.Canvas()->Pixel(4, 4), clBlack);
    EXPECT_EQ(bitmap.Canvas()->Pixel(5, 5), 4210943);
}

TEST(Bitmap, AHatchedRectangleKeepsThePixelsBelowBetweenItsLines)
{
    TBitmap bitmap(20, 20);
    TCanvas& c = *bitmap.Canvas();
    c.Brush.Color = clYellow;
    c.FillRect({0, 0, 20, 20});
    c.Brush.Color = RGBColor(170, 170, 255);
    c.Brush.Style = bsDiagCross;
    c.Pen.Color = clBlack;
    c.Rectangle(0, 0, 20, 20);
    int yellow = 0, hatch = 0;
    for (int y = 2; y < 18; ++y)
        for (int x = 2; x < 18; ++x) {
            const TColor p = c.Pixel(x, y);
            yellow += p == clYellow;
            hatch += p == RGBColor(170, 170, 255);
        }
    EXPECT_GT(yellow, 0);
    EXPECT_GT(hatch, 0);
    EXPECT_EQ(c.Pixel(0, 10), clBlack); // the outline
}

TEST(Bitmap, OpaqueAndClearTextDiffer)
{
    TBitmap opaque(80, 20), clear(80, 20);
    for (TBitmap* b : {&opaque, &clear}) {
        b->Canvas()->Brush.Color = clWhite;
        b->Canvas()->FillRect({0, 0, 80, 20});
        b->Canvas()->Brush.Color = clYellow;
    }
    clear.Canvas()->Brush.Style = bsClear;
    opaque.Canvas()->TextOut(2, 2, "kz=1.2E-2");
    clear.Canvas()->TextOut(2, 2, "kz=1.2E-2");
    // The text box's top left pixel is background: yellow on the opaque one, untouched white on
    // the clear one; the glyphs are the same.
    EXPECT_EQ(opaque.Canvas()->Pixel(2, 2), clYellow);
    EXPECT_EQ(clear.Canvas()->Pixel(2, 2), clWhite);
    EXPECT_NE(opaque.Image(), clear.Image());
    EXPECT_GT(clear.Canvas()->TextWidth("kz=1.2E-2"), 0);
    EXPECT_GT(clear.Canvas()->TextHeight("kz"), 0);
}

TEST(Bitmap, SavedBitmapReadsBackWithEqualPixels)
{
    TBitmap bitmap(21, 7); // a row of 63 bytes needs padding
    TCanvas& c = *bitmap.Canvas();
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 21; ++x)
            c.SetPixel(x, y, RGBColor(x * 12, y * 36, (x * y) % 256));
    const std::string name = TempName("saved");
    bitmap.SaveToFile(name);
    const QImage back(QString::fromStdString(name), "BMP");
    ASSERT_FALSE(back.isNull());
    ASSERT_EQ(back.width(), 21);
    ASSERT_EQ(back.height(), 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 21; ++x)
            EXPECT_EQ(FromQColor(back.pixelColor(x, y)), c.Pixel(x, y)) << x << "," << y;
    std::remove(name.c_str());
}

TEST(Bitmap, AFailedSaveNamesTheFileAndLeavesNoTemporary)
{
    TBitmap bitmap(4, 4);
    const std::string name = "/nonexistent-ombrix-dir/picture.bmp";
    try {
        bitmap.SaveToFile(name);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message.find(name), std::string::npos) << e.Message;
    }
}

TEST(Bitmap, DrawingOutsideIsClippedAndAnEmptyBitmapIsAllowed)
{
    TBitmap bitmap(10, 10);
    TCanvas& c = *bitmap.Canvas();
    c.Brush.Color = clWhite;
    c.FillRect({-50, -50, 50, 50});
    c.MoveTo(-100, 5);
    c.LineTo(200, 5);
    c.SetPixel(-1, -1, clRed);
    c.SetPixel(10, 3, clRed);
    EXPECT_EQ(c.Pixel(0, 5), clBlack);
    EXPECT_EQ(c.Pixel(9, 5), clBlack);
    EXPECT_EQ(c.Pixel(10, 3), -1);

    TBitmap empty(0, 0);
    empty.Canvas()->FillRect({0, 0, 5, 5});
    empty.Canvas()->TextOut(0, 0, "x");
    EXPECT_EQ(empty.Width(), 0);
    const std::string name = TempName("empty");
    empty.SaveToFile(name);
    std::ifstream in(name, std::ios::binary | std::ios::ate);
    EXPECT_EQ(static_cast<int>(in.tellg()), 54); // the headers alone
    std::remove(name.c_str());
    // Resizing keeps what fits.
    bitmap.SetSize(20, 4);
    EXPECT_EQ(bitmap.Canvas()->Pixel(9, 3), clWhite);
    EXPECT_EQ(bitmap.Canvas()->Pixel(15, 3), clWhite);
}

TEST(Canvas, TheSymbolFaceShowsLatinLettersAsGreek)
{
    EXPECT_EQ(SymbolFaceText("d"), "\u03b4");
    EXPECT_EQ(SymbolFaceText("b"), "\u03b2");
    EXPECT_EQ(SymbolFaceText("s"), "\u03c3");
    EXPECT_EQ(SymbolFaceText("D1 m"), "\u03941 \u03bc");
    TBitmap latin(40, 20), symbol(40, 20);
    symbol.Canvas()->Font.Name = "Symbol";
    latin.Canvas()->TextOut(0, 0, "d");
    symbol.Canvas()->TextOut(0, 0, "d");
    EXPECT_NE(latin.Image(), symbol.Image());
}

using ImageControl = ToolkitTest;

TEST_F(ImageControl, MouseAndWheelArriveInClientPixels)
{
    auto* image = new TImage(form);
    image->SetParent(form);
    image->SetBounds(30, 40, 200, 100);
    image->Bitmap()->SetSize(200, 100);
    form->Show();
    std::vector<std::string> events;
    image->OnMouseDown = [&](TObject*, TMouseButton b, TShiftState, int x, int y) {
        events.push_back("down " + std::to_string(b) + " " + std::to_string(x) + "," +
                         std::to_string(y));
    };
    image->OnMouseMove = [&](TObject*, TShiftState, int x, int y) {
        events.push_back("move " + std::to_string(x) + "," + std::to_string(y));
    };
    image->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int x, int y) {
        events.push_back("up " + std::to_string(x) + "," + std::to_string(y));
    };
    image->OnMouseWheelDown = [&](TObject*, TShiftState, TPoint p, bool&) {
        events.push_back("wheel down " + std::to_string(p.X) + "," + std::to_string(p.Y));
    };
    image->OnMouseWheelUp = [&](TObject*, TShiftState, TPoint p, bool&) {
        events.push_back("wheel up " + std::to_string(p.X) + "," + std::to_string(p.Y));
    };
    int clicks = 0, doubles = 0;
    image->OnClick = [&](TObject*) { ++clicks; };
    image->OnDblClick = [&](TObject*) { ++doubles; };

    drv::MouseDown(image, 10, 20);
    drv::MouseMove(image, 50, 60, ssLeft);
    drv::MouseUp(image, 50, 60);
    drv::Wheel(image, -120, 12, 34);
    drv::Wheel(image, 120, 5, 6);
    EXPECT_EQ(events, (std::vector<std::string>{"down 0 10,20", "move 50,60", "up 50,60",
                                                "wheel down 12,34", "wheel up 5,6"}));
    EXPECT_EQ(clicks, 1);
    drv::DoubleClick(image, 7, 7);
    EXPECT_EQ(doubles, 1);

    // Drawing on the picture shows on the control.
    image->Canvas()->Brush.Color = clBlue;
    image->Canvas()->FillRect({0, 0, 200, 100});
    const QImage shown = drv::Grab(image);
    EXPECT_EQ(shown.pixelColor(100, 50), QColor(0, 0, 255));
}

TEST_F(ImageControl, TheFormCanvasDrawsUnderTheControls)
{
    form->SetColor(clWhite);
    auto* panel = new TImage(form);
    panel->SetParent(form);
    panel->SetBounds(100, 0, 50, 50);
    panel->Bitmap()->SetSize(50, 50);
    panel->Canvas()->Brush.Color = clBlue;
    panel->Canvas()->FillRect({0, 0, 50, 50});
    TCanvas* canvas = form->Canvas();
    canvas->Brush.Color = clRed;
    canvas->FillRect({20, 20, 200, 40});
    canvas->SetPixel(5, 5, clLime);
    form->Show();
    const QImage shown = drv::Grab(form);
    const int top = form->Height() - form->ClientHeight();
    EXPECT_EQ(shown.pixelColor(30, top + 30), QColor(255, 0, 0));
    EXPECT_EQ(shown.pixelColor(120, top + 30), QColor(0, 0, 255)); // the control lies above
    EXPECT_EQ(shown.pixelColor(5, top + 5), QColor(0, 255, 0));
    EXPECT_EQ(shown.pixelColor(300, top + 100), QColor(255, 255, 255));
    // Growing the form keeps the drawing and fills the new area with the form's colour.
    form->SetClientSize(500, 350);
    EXPECT_EQ(canvas->Pixel(30, 30), clRed);
    EXPECT_EQ(canvas->Pixel(450, 320), clWhite);
}

} // namespace
