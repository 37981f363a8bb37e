// The chart's exports: the text table of its curves and its picture as a bitmap file.

#include "tests/gui/TestDriver.h"
#include "tests/gui/views/ChartTestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>

using namespace tk;
namespace drv = tk::driver;

namespace
{

std::string ReadFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& name, const std::string& text)
{
    std::ofstream(name, std::ios::binary) << text;
}

class ChartExport : public ChartTest
{
protected:
    std::string Path(const std::string& name) const
    {
        return dir.path().toStdString() + "/" + name;
    }
    QTemporaryDir dir;
};

TEST_F(ChartExport, TheTextTableOfTheExampleInEitherSeparator)
{
    for (char separator : {'.', ','}) {
        SetDecimalSeparator(separator);
        chart->XLabel = "qz";
        chart->YLabel = "R";
        chart->AddPoint(0, 0.1, 1);
        chart->AddPoint(0, 0.2, 0.5);
        chart->AddPoint(4, 0.1, 0.9);
        const std::string name = Path("table.txt");
        EXPECT_TRUE(chart->SaveCurvesAsText(name));
        EXPECT_EQ(ReadFile(name), "qz1 R1 qz5 R5 \n0.1 1 0.1 0.9 \n0.2 0.5 NaN NaN \n");
        chart->ClearCurve(0);
        chart->ClearCurve(4);
    }
    EXPECT_TRUE(dialogs->entries.empty());
}

TEST_F(ChartExport, ShorterCurvesAreFilledWithNaNAndNumbersUseTheGeneralFormat)
{
    chart->XLabel = "x";
    chart->YLabel = "y";
    for (int i = 0; i < 3; ++i)
        chart->AddPoint(1, i, 10 * i);
    const std::pair<double, double> points[5] = {
        {1e-5, 123456789}, {0.0001, 2.0}, {-0.25, 1e6}, {123456, 999999.7}, {3.14159265, 1e-300}};
    for (auto [x, y] : points)
        chart->AddPoint(7, x, y);
    const std::string name = Path("five.txt");
    ASSERT_TRUE(chart->SaveCurvesAsText(name));
    EXPECT_EQ(ReadFile(name), "x2 y2 x8 y8 \n"
                              "0 0 1e-05 1.23457e+08 \n"
                              "1 10 0.0001 2 \n"
                              "2 20 -0.25 1e+06 \n"
                              "NaN NaN 123456 1e+06 \n"
                              "NaN NaN 3.14159 1e-300 \n");
}

TEST_F(ChartExport, NoPointsGiveAnEmptyFileAndTheNameIsUsedAsGiven)
{
    const std::string name = Path("Übersicht ä.txt");
    WriteFile(name, "old");
    ASSERT_TRUE(chart->SaveCurvesAsText(name));
    EXPECT_TRUE(QFile::exists(QString::fromUtf8(name.c_str())));
    EXPECT_EQ(ReadFile(name), "");
}

TEST_F(ChartExport, AnUnwritableTargetIsReportedAndTheOldFileStays)
{
    chart->AddPoint(0, 1, 2);
    // A name at the file system's length limit: the file exists, but no temporary beside it can
    // be named, whoever runs the test.
    const std::string longName = Path(std::string(255 - 4, 'd') + ".txt");
    WriteFile(longName, "old table\n");
    ASSERT_EQ(ReadFile(longName), "old table\n");
    // A folder cannot be written as a file at all.
    const std::string folder = Path("folder");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    for (const std::string& target : {longName, folder}) {
        dialogs->entries.clear();
        EXPECT_FALSE(chart->SaveCurvesAsText(target));
        EXPECT_EQ(dialogs->Texts(RecordingDialogService::Kind::Message),
                  std::vector<std::string>{"Error: Could not write to file " + target});
    }
    EXPECT_EQ(ReadFile(longName), "old table\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 1);
}

TEST_F(ChartExport, SavePictureWritesTheLastRepaintAsABitmapUnderTheBmpName)
{
    chart->AddPoint(0, 20, 200);
    chart->AddPoint(0, 80, 900);
    chart->Redraw();
    // The readout on the control's picture is not part of the saved picture.
    drv::MouseMove(chart, 200, 100);

    dialogs->QueueFile(Path("plot.png"));
    ASSERT_TRUE(drv::ChoosePopupItem(chart, "Save Picture"));
    ASSERT_EQ(dialogs->fileRequests.size(), 1u);
    EXPECT_EQ(dialogs->fileRequests[0].filter, "Bitmap (*.bmp)|*.bmp");
    EXPECT_TRUE(dialogs->fileRequests[0].save);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("plot.png"))));
    const QImage saved(QString::fromStdString(Path("plot.bmp")), "BMP");
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32),
              chart->ChartBitmap->Image().convertToFormat(QImage::Format_RGB32));

    // A name without an extension gets one; a cancelled dialog writes nothing.
    dialogs->QueueFile(Path("curve"));
    ASSERT_TRUE(drv::ChoosePopupItem(chart, "Save Picture"));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(Path("curve.bmp"))));
    dialogs->QueueCancel();
    ASSERT_TRUE(drv::ChoosePopupItem(chart, "Save Picture"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

} // namespace
