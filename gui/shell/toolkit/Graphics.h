#pragma once
// Colours and fonts of the toolkit.

#include <cstdint>
#include <string>

class QColor;
class QFont;

namespace tk
{

// A colour as 0x00BBGGRR: red in the lowest byte, then green, then blue.
using TColor = std::int32_t;

constexpr TColor RGBColor(int red, int green, int blue)
{
    return static_cast<TColor>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}
constexpr int GetRValue(TColor c)
{
    return c & 0xFF;
}
constexpr int GetGValue(TColor c)
{
    return (c >> 8) & 0xFF;
}
constexpr int GetBValue(TColor c)
{
    return (c >> 16) & 0xFF;
}

constexpr TColor clBlack = RGBColor(0, 0, 0);
constexpr TColor clWhite = RGBColor(255, 255, 255);
constexpr TColor clRed = RGBColor(255, 0, 0);
constexpr TColor clLime = RGBColor(0, 255, 0);
constexpr TColor clBlue = RGBColor(0, 0, 255);
constexpr TColor clGray = RGBColor(128, 128, 128);
constexpr TColor clSilver = RGBColor(192, 192, 192);
constexpr TColor clFuchsia = RGBColor(255, 0, 255);
constexpr TColor clYellow = RGBColor(255, 255, 0);
// The window face of the standard controls.
constexpr TColor clBtnFace = RGBColor(240, 240, 240);
constexpr TColor clWindow = clWhite;

QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);

enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// A font as the window designer gives it: a face name and either a height in pixels (negative,
// the character height without internal leading) or a size in points.
struct TFont {
    std::string Name = "MS Sans Serif";
    int Height = -11;
    int Style = 0;
    TColor Color = clBlack;

    int Size() const;
    void SetSize(int points);
};

// The face that stands in for a face the machine lacks: the classic sans-serif faces become
// Liberation Sans, Courier New Liberation Mono; "Symbol" stays (its letters are mapped to Greek
// where text is drawn).
std::string SubstituteFace(const std::string& name);
QFont ToQFont(const TFont& font);

} // namespace tk
