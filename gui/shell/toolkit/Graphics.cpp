#include "gui/shell/toolkit/Graphics.h"

#include <QColor>
#include <QFont>

#include <cmath>

namespace tk
{

QColor ToQColor(TColor color)
{
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

TColor FromQColor(const QColor& color)
{
    return RGBColor(color.red(), color.green(), color.blue());
}

// The designer's heights assume 96 pixels per inch: size = -height * 72 / 96.
int TFont::Size() const
{
    // A negative height is pixels, turned into points at 96 dpi: -11 gives 11 * 72 / 96 = 8.25,
    // rounded to 8. A height that is not negative is returned as it stands.
    return Height < 0 ? static_cast<int>(std::lround(-Height * 72.0 / 96.0)) : Height;
}

void TFont::SetSize(int points)
{
    // This is the inverse of Size, stored as a negative pixel height: 8 points gives 8 * 96 / 72 =
    // 10.67, rounded to 11, so Height becomes -11.
    Height = -static_cast<int>(std::lround(points * 96.0 / 72.0));
}

std::string SubstituteFace(const std::string& name)
{
    if (name == "MS Sans Serif" || name == "Tahoma" || name == "Arial" ||
        name == "Microsoft Sans Serif" || name == "Segoe UI")
        return "Liberation Sans";
    if (name == "Courier New" || name == "Courier")
        return "Liberation Mono";
    if (name == "Times New Roman")
        return "Liberation Serif";
    return name;
}

QFont ToQFont(const TFont& font)
{
    QFont f(QString::fromStdString(SubstituteFace(font.Name)));
    // The sign of Height is dropped and the pixel size is floored at 1, so a height of 0 still
    // gives a usable font.
    f.setPixelSize(std::max(1, std::abs(font.Height)));
    f.setBold(font.Style & fsBold);
    f.setItalic(font.Style & fsItalic);
    f.setUnderline(font.Style & fsUnderline);
    f.setStrikeOut(font.Style & fsStrikeOut);
    return f;
}

} // namespace tk
