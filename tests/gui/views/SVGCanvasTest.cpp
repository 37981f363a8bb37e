// The SVG canvas: element texts in the C locale, the head, escaping, pixels on the canvas, and
// files that cannot be created or written.

#include "gui/views/SVGCanvas.h"
#include "tests/gui/views/ViewsTestSupport.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UnprivilegedFileAccess.h"

#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <sys/resource.h>

using namespace tk;

namespace
{

// Tests for CSVGCanvas: each drawing call must both paint the bitmap and, while a file is open,
// append one SVG element to it. The element cases are checked as exact file text, kHead plus the
// case's body plus "</svg>", once in the C locale and once under a comma-decimal locale. A Qt XML
// reader confirms the file is well-formed, and bitmap pixels confirm how coordinates are truncated
// and clipped. Failing creation or writing must leave the older file unchanged. A file exists only
// between OpenSvg and CloseSvg or the canvas's destructor; the head's 361 by 441 size matches what
// ExpectElementTexts passes to OpenSvg.
const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n"
                          "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 20010904//EN\" "
                          "\"http://www.w3.org/TR/2001/REC-SVG-20010904/DTD/svg10.dtd\">\n"
                          "<svg width=\"361\" height=\"441\" xmlns=\"http://www.w3.org/2000/svg\" "
                          "xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n"
                          "<title>Schichtprofil mit E-Feld</title>";

// One drawing step together with the exact text it must add after kHead.
struct ElementCase {
    const char* name;
    std::function<void(CSVGCanvas&)> draw;
    std::string body; // what follows the head, before "</svg>"
};

// Takes already formatted numbers, so the expected text stays literal; the stroke is always black
// and 2px wide.
std::string Line(const char* x1, const char* y1, const char* x2, const char* y2)
{
    return std::string(" <line x1=\"") + x1 + "\" y1=\"" + y1 + "\" x2=\"" + x2 + "\" y2=\"" + y2 +
           "\" style=\"stroke:black; stroke-width:2px;\" />\n";
}

std::vector<ElementCase> ElementCases()
{
    // Captured by value through [=] in the non-finite case.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {
        {"white over the image",
         [](CSVGCanvas& s) {
             s.fill = clWhite;
             s.FillRect(0, 0, 361, 441);
         },
         " <rect x=\"0.000000\" y=\"0.000000\" width=\"361.000000\" height=\"441.000000\" "
         "fill=\"#FFFFFF\" />\n"},
        {"red from bottom to top",
         [](CSVGCanvas& s) {
             s.fill = clRed;
             // The corners are sorted: y runs from 20.25 to 400.5, giving height 380.25, and x
             // from 30 to 230, giving width 200.
             s.FillRect(30, 400.5, 230, 20.25);
         },
         " <rect x=\"30.000000\" y=\"20.250000\" width=\"200.000000\" height=\"380.250000\" "
         "fill=\"#FF0000\" />\n"},
        {"no blue, right to left",
         [](CSVGCanvas& s) {
             s.fill = RGBColor(0x12, 0x0A, 0x00);
             // Right to left: x becomes 2.25 and the width 5.5 - 2.25 = 3.25.
             s.FillRect(5.5, 1, 2.25, 3);
         },
         " <rect x=\"2.250000\" y=\"1.000000\" width=\"3.250000\" height=\"2.000000\" "
         "fill=\"#120A00\" />\n"},
        {"text with its baseline 10 below the top",
         [](CSVGCanvas& s) { s.TextOut(35, 100.5, "kz=5.0E-2 + I* 0.0E+0"); },
         " <text x=\"35.000000\" y=\"110.500000\"> kz=5.0E-2 + I* 0.0E+0 </text> "},
        {"markup characters escaped, UTF-8 kept",
         [](CSVGCanvas& s) { s.TextOut(0, -10, "A<B&C \"q\" > \xc3\x85"); },
         " <text x=\"0.000000\" y=\"0.000000\"> A&lt;B&amp;C &quot;q&quot; &gt; \xc3\x85 </text> "},
        {"three points give two lines",
         [](CSVGCanvas& s) {
             s.MoveTo(1, 2);
             s.LineTo(3.5, -4);
             // Six decimals turn 1e-7 into "0.000000".
             s.LineTo(1e-7, 2);
         },
         Line("1.000000", "2.000000", "3.500000", "-4.000000") +
             Line("3.500000", "-4.000000", "0.000000", "2.000000")},
        {"the pen starts at the origin", [](CSVGCanvas& s) { s.LineTo(2, 3); },
         Line("0.000000", "0.000000", "2.000000", "3.000000")},
        {"points that are not finite are passed over",
         [=](CSVGCanvas& s) {
             // The non-finite MoveTo leaves the pen at (1, 1), and both non-finite LineTo calls
             // add nothing. So LineTo(2, 2) draws from (1, 1), and the rect and the text are
             // dropped.
             s.MoveTo(1, 1);
             s.MoveTo(nan, 5);
             s.LineTo(nan, 2);
             s.LineTo(inf, 1);
             s.LineTo(2, 2);
             s.FillRect(0, nan, 1, 1);
             s.TextOut(-inf, 0, "x");
         },
         Line("1.000000", "1.000000", "2.000000", "2.000000")},
        {"finite values beyond the pixels are written as they are",
         [](CSVGCanvas& s) {
             s.MoveTo(0, 5);
             // -3e9 is outside the int range yet appears unchanged in the file.
             s.LineTo(-3e9, 5);
         },
         Line("0.000000", "5.000000", "-3000000000.000000", "5.000000")},
    };
}

// Each case gets a fresh folder, bitmap and canvas. A failing ASSERT returns from this helper and
// skips the remaining cases.
void ExpectElementTexts(const std::string& label)
{
    for (const ElementCase& c : ElementCases()) {
        SCOPED_TRACE(label + ": " + c.name);
        TempFolder dir("ombrix-svg");
        const auto path = dir / "layers.svg";
        TBitmap bitmap(361, 441);
        {
            CSVGCanvas svg(bitmap.Canvas());
            ASSERT_TRUE(svg.OpenSvg(path.string(), 361, 441));
            c.draw(svg);
            EXPECT_TRUE(svg.CloseSvg());
        }
        // Byte-exact comparison, so any change to spacing or number format breaks it.
        EXPECT_EQ(ReadWholeFile(path), kHead + c.body + "</svg>");
    }
}

TEST(SVGCanvas, ElementTextsUseADecimalPointWhateverTheLocale)
{
    ExpectElementTexts("C locale");
    // Declared before the comma locale, so it is destroyed after it: the comma locale goes first,
    // then the thread's own locale comes back.
    viewstest::ProcessLocaleOnThisThread follow;
    CommaDecimalLocale comma; // checks that "%.1f" now writes "0,5" on this thread
    ExpectElementTexts("decimal comma");
}

TEST(SVGCanvas, TheFileIsWellFormedSvgThatAnXmlReaderReads)
{
    TempFolder dir("ombrix-svg");
    const auto path = dir / "layers.svg";
    TBitmap bitmap(100, 80);
    {
        CSVGCanvas svg(bitmap.Canvas());
        ASSERT_TRUE(svg.OpenSvg(path.string(), 100, 80));
        svg.fill = RGBColor(1, 2, 3);
        svg.FillRect(0, 0, 100, 80);
        svg.TextOut(3, 4, "A<B&C");
        svg.MoveTo(0, 0);
        svg.LineTo(10, 10);
    } // the destructor ends the file
    // No CloseSvg call here, so this also shows that the destructor alone writes the closing tag.
    QXmlStreamReader xml(QString::fromStdString(ReadWholeFile(path)));
    std::vector<std::string> elements;
    std::string text, fill, svgNamespace, width;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        elements.push_back(xml.name().toString().toStdString());
        if (xml.name() == u"svg") {
            svgNamespace = xml.namespaceUri().toString().toStdString();
            width = xml.attributes().value("width").toString().toStdString();
        } else if (xml.name() == u"rect") {
            fill = xml.attributes().value("fill").toString().toStdString();
        } else if (xml.name() == u"text") {
            // readElementText reads through the end tag; trimmed drops the spaces TextOut puts
            // around the text.
            text = xml.readElementText().trimmed().toStdString();
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // The title comes from the head; the rest follow the order of the drawing calls.
    EXPECT_EQ(elements, (std::vector<std::string>{"svg", "title", "rect", "text", "line"}));
    EXPECT_EQ(svgNamespace, "http://www.w3.org/2000/svg");
    EXPECT_EQ(width, "100");
    EXPECT_EQ(fill, "#010203");
    EXPECT_EQ(text, "A<B&C");
}

TEST(SVGCanvas, TheCanvasGetsTheCoordinatesTruncatedTowardZero)
{
    TempFolder dir("ombrix-svg");
    // With the folder as current directory, the is_empty check below would catch a file written
    // anywhere relative.
    viewstest::CurrentDirectory here(dir.path());
    TBitmap bitmap(50, 50);
    CSVGCanvas svg(bitmap.Canvas());
    svg.fill = clRed;
    // Sorted and truncated: x 10.9..20.5 becomes 10..20 and y 5.99..8.2 becomes 5..8. The right
    // and bottom edges are exclusive, so pixels 10..19 by 5..7 are filled.
    svg.FillRect(20.5, 8.2, 10.9, 5.99); // pixels 10 .. 19 x 5 .. 7
    svg.fill = clBlue;
    svg.FillRect(-0.9, -0.9, 2.9, 1.9); // pixels 0 .. 1 x 0
    svg.MoveTo(0.7, 30.2);
    // Unlike rectangles, a line covers both end pixels: 0 and 40 are black, 41 stays white.
    svg.LineTo(40.9, 30.9); // row 30 from 0 to 40
    const TCanvas& c = *bitmap.Canvas();
    EXPECT_EQ(c.Pixel(10, 5), clRed);
    EXPECT_EQ(c.Pixel(19, 7), clRed);
    EXPECT_EQ(c.Pixel(20, 7), clWhite);
    EXPECT_EQ(c.Pixel(19, 8), clWhite);
    EXPECT_EQ(c.Pixel(9, 5), clWhite);
    EXPECT_EQ(c.Pixel(0, 0), clBlue);
    EXPECT_EQ(c.Pixel(1, 0), clBlue);
    EXPECT_EQ(c.Pixel(2, 0), clWhite);
    EXPECT_EQ(c.Pixel(0, 1), clWhite);
    EXPECT_EQ(c.Pixel(0, 30), clBlack);
    EXPECT_EQ(c.Pixel(40, 30), clBlack);
    EXPECT_EQ(c.Pixel(41, 30), clWhite);
    EXPECT_EQ(c.Pixel(20, 31), clWhite);
    // Without a file every call only draws.
    EXPECT_FALSE(svg.SvgOpen());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(SVGCanvas, CoordinatesFarBeyondThePictureAreClippedNotConverted)
{
    TBitmap bitmap(50, 50);
    CSVGCanvas svg(bitmap.Canvas());
    svg.MoveTo(10, 20);
    // 1e300 cannot be converted to int; the line must stop at column 49 instead.
    svg.LineTo(1e300, 20); // to the right edge
    svg.MoveTo(-3e7, -3e7);
    // Clipped to the picture, the diagonal passes through (30, 30) and leaves (30, 31) white.
    svg.LineTo(3e7, 3e7); // through the diagonal
    svg.fill = clRed;
    svg.FillRect(-1e300, 45, 1e300, 1e300); // the bottom rows
    const TCanvas& c = *bitmap.Canvas();
    EXPECT_EQ(c.Pixel(9, 20), clWhite);
    EXPECT_EQ(c.Pixel(10, 20), clBlack);
    EXPECT_EQ(c.Pixel(49, 20), clBlack);
    EXPECT_EQ(c.Pixel(30, 30), clBlack);
    EXPECT_EQ(c.Pixel(30, 31), clWhite);
    EXPECT_EQ(c.Pixel(0, 45), clRed);
    EXPECT_EQ(c.Pixel(49, 49), clRed);
    EXPECT_EQ(c.Pixel(0, 44), clWhite);
}

TEST(SVGCanvas, AFileThatCannotBeCreatedLeavesTheOlderOneAndTheDrawingGoesOn)
{
    TempFolder dir("ombrix-svg");
    const auto path = dir / "layers.svg";
    const std::string old = "<svg>older picture</svg>";
    WriteWholeFile(path, old);
    // Owner read and execute only: the old file stays readable, but no entry can be added to the
    // folder.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read |
                                                 std::filesystem::perms::owner_exec);
    TBitmap bitmap(20, 20);
    {
        UnprivilegedFileAccess unprivileged;
        ASSERT_TRUE(unprivileged.Bound());
        CSVGCanvas svg(bitmap.Canvas());
        EXPECT_FALSE(svg.OpenSvg(path.string(), 20, 20));
        svg.fill = clRed;
        svg.FillRect(0, 0, 5, 5);
        // After a failed OpenSvg, drawing still paints and CloseSvg reports failure.
        EXPECT_FALSE(svg.CloseSvg());
    }
    EXPECT_EQ(bitmap.Canvas()->Pixel(4, 4), clRed);
    EXPECT_EQ(ReadWholeFile(path), old);
    // Exactly one entry means nothing new was left beside the older file.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

// The process may write files of at most `bytes` bytes while the guard lives; a longer write
// fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit
{
public:
    // SIGXFSZ is ignored before the limit is lowered, so an oversized write fails instead of
    // ending the process.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The limit is restored before the old handler returns, so an ignored signal never meets a
        // limit that is still lowered.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    // The limit in force before the guard, restored by the destructor.
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

TEST(SVGCanvas, AFailedWriteLeavesTheOlderFileByteIdentical)
{
    TempFolder dir("ombrix-svg");
    const auto path = dir / "layers.svg";
    const std::string old = "<svg>older picture</svg>";
    WriteWholeFile(path, old);
    bool closed = true;
    {
        TBitmap bitmap(20, 20);
        CSVGCanvas svg(bitmap.Canvas());
        // Set after the 24-byte older file was written. About 2000 lines of roughly 90 bytes each
        // go far past 4096.
        FileSizeLimit limit(4096);
        ASSERT_TRUE(svg.OpenSvg(path.string(), 20, 20));
        for (int i = 0; i < 2000; ++i)
            svg.LineTo(i % 20, i % 7);
        // Saved inside the scope; the limit is destroyed first, then the canvas, so the canvas's
        // destructor runs under the old limit.
        closed = svg.CloseSvg();
    }
    EXPECT_FALSE(closed);
    // The older file must keep every byte, even though this write failed partway.
    EXPECT_EQ(ReadWholeFile(path), old);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

} // namespace
