// The chart's two exports: the picture as a Windows bitmap and the curves as a text table.

#include "gui/shell/chart/Chart1.h"

#include "gui/shell/toolkit/Dialogs.h"
#include "gui/shell/toolkit/SysUtils.h"

#include <QSaveFile>

#include <algorithm>
#include <charconv>

using namespace tk;

namespace
{

// Six significant digits, trailing zeros dropped, scientific only for exponents below -4 or from
// 6 on (printf's "%g"), always with a decimal point whatever the process locale.
std::string TableNumber(double value)
{
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

} // namespace

void TChart1::SavePicture()
{
    TSaveDialog dialog(nullptr);
    dialog.Filter = "Bitmap (*.bmp)|*.bmp";
    if (!dialog.Execute())
        return;
    // A bitmap always: the dialog asked only about the name typed in it.
    const std::string fileName = ChangeFileExt(dialog.FileName, ".bmp");
    if (!MayReplaceFile(dialog.FileName, fileName, dialog.Title))
        return;
    // The bitmap's own writer raises an exception naming the file when it cannot write it; the
    // application's error report shows it.
    ChartBitmap->SaveToFile(fileName);
}

bool TChart1::SaveCurvesAsText(const std::string& fileName)
{
    std::vector<int> used;
    std::size_t rows = 0;
    for (int i = 0; i < static_cast<int>(Curves.size()); ++i) {
        if (Curves[i].empty())
            continue;
        used.push_back(i);
        rows = std::max(rows, Curves[i].size());
    }

    std::string text;
    if (!used.empty()) {
        for (int i : used) {
            const std::string number = std::to_string(i + 1);
            text += XLabel + number + " " + YLabel + number + " ";
        }
        text += '\n';
        for (std::size_t r = 0; r < rows; ++r) {
            for (int i : used) {
                const auto& curve = Curves[i];
                if (r < curve.size())
                    text += TableNumber(curve[r].x) + " " + TableNumber(curve[r].y) + " ";
                else
                    text += "NaN NaN ";
            }
            text += '\n';
        }
    }

    // Written to a temporary beside the target and renamed over it only when every byte
    // arrived, so a failed export keeps an existing file as it was.
    QSaveFile file(QString::fromStdString(fileName));
    bool written = file.open(QIODevice::WriteOnly);
    if (written)
        written = file.write(text.data(), static_cast<qint64>(text.size())) ==
                  static_cast<qint64>(text.size());
    written = written && file.commit();
    if (!written) {
        file.cancelWriting();
        ShowMessage("Error: Could not write to file " + fileName);
    }
    return written;
}
