// The chart's "Properties" dialog: filled from the chart, validated on "Ok", written back only
// then; one colour picker per swatch.

#include "gui/shell/toolkit/SysUtils.h"
#include "tests/gui/TestDriver.h"
#include "tests/gui/views/ChartTestSupport.h"
#include "tests/support/CaseNames.h"

using namespace tk;
namespace drv = tk::driver;

namespace
{

// Records the colour each picker starts from.
class ColorProbe : public RecordingDialogService
{
public:
    bool ColorDialog(TColor& color) override
    {
        offered.push_back(color);
        return RecordingDialogService::ColorDialog(color);
    }
    std::vector<TColor> offered;
};

class ChartProperties : public ChartTest
{
protected:
    void SetUp() override
    {
        ChartTest::SetUp();
        probe = std::make_shared<ColorProbe>();
        SetDialogService(probe);
        dialogs = probe;
        dialog = new TPForm1(form);
        chart->XMin = 0.001;
        chart->XMax = 0.25;
        chart->YMin = 1e-7;
        chart->YMax = 1;
        chart->LogY = true;
        chart->XSteps = 7;
        chart->AddPoint(0, 0.05, 1e-3);
        chart->AddPoint(0, 0.2, 1e-5);
        chart->Redraw();
    }

    void Open() { ASSERT_TRUE(drv::ChoosePopupItem(chart, "Properties")); }

    std::shared_ptr<ColorProbe> probe;
    TPForm1* dialog = nullptr;
};

TEST_F(ChartProperties, OpeningCopiesTheChartIntoTheControlsWithTheLocaleSeparator)
{
    SetDecimalSeparator(',');
    Open();
    EXPECT_EQ(PForm1, dialog);
    EXPECT_TRUE(dialog->Visible());
    EXPECT_EQ(dialog->Caption(), "Properties");
    EXPECT_EQ(dialog->EditedChart, chart);
    EXPECT_EQ(dialog->Edit1->Text(), "0,001");
    EXPECT_EQ(dialog->Edit2->Text(), "0,25");
    EXPECT_EQ(dialog->Edit3->Text(), "1E-7");
    EXPECT_EQ(dialog->Edit4->Text(), "1");
    EXPECT_FALSE(dialog->CheckBox1->Checked());
    EXPECT_TRUE(dialog->CheckBox2->Checked());
    EXPECT_EQ(dialog->ScrollBar1->Position(), 7);
    EXPECT_EQ(dialog->ScrollBar2->Position(), 5);
    EXPECT_FALSE(dialog->sho->Checked());
    EXPECT_EQ(dialog->SwatchColors[0], chart->BackgroundColor);
    EXPECT_EQ(dialog->SwatchColors[1], chart->BorderColor);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(dialog->SwatchColors[2 + i], chart->PenColors[i]);
    // Each swatch shows its colour.
    EXPECT_EQ(dialog->Swatches[4]->Bitmap()->Canvas()->Pixel(5, 5), chart->PenColors[2]);
}

struct Refusal {
    const char* name;
    const char* xMin;
    const char* xMax;
    const char* yMin;
    const char* yMax;
    bool logX, logY;
    const char* message;
};

class ChartPropertiesRefusal : public ChartProperties, public ::testing::WithParamInterface<Refusal>
{
};

TEST_P(ChartPropertiesRefusal, ShowsOneMessageAndLeavesTheChartAndTheDialogAsTheyWere)
{
    const Refusal& r = GetParam();
    Open();
    const auto ranges = [this] {
        return std::vector<double>{chart->XMin, chart->XMax, chart->YMin, chart->YMax};
    };
    const std::vector<double> before = ranges();
    const QImage picture = chart->Bitmap()->Image().copy();
    dialog->Edit1->SetText(r.xMin);
    dialog->Edit2->SetText(r.xMax);
    dialog->Edit3->SetText(r.yMin);
    dialog->Edit4->SetText(r.yMax);
    dialog->CheckBox1->SetChecked(r.logX);
    dialog->CheckBox2->SetChecked(r.logY);
    dialog->sho->SetChecked(true);
    drv::Click(dialog->OkButton);
    EXPECT_EQ(dialogs->Texts(RecordingDialogService::Kind::MessageBox),
              std::vector<std::string>{r.message});
    EXPECT_EQ(ranges(), before);
    EXPECT_TRUE(chart->LogY);
    EXPECT_FALSE(chart->ShowPoints);
    EXPECT_EQ(chart->Bitmap()->Image(), picture);
    EXPECT_TRUE(dialog->Visible());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChartPropertiesRefusal,
    ::testing::Values(
        Refusal{"XMinAbc", "abc", "1", "1", "2", false, false, "The first textfield is not valid"},
        Refusal{"XMinNaN", "nan", "1", "1", "2", false, false, "The first textfield is not valid"},
        Refusal{"XMaxEmpty", "0", "", "1", "2", false, false, "The second textfield is not valid"},
        Refusal{"YMinOverflow", "0", "1", "1e999", "2", false, false,
                "The third textfield is not valid"},
        Refusal{"YMaxInfinite", "0", "1", "1", "inf", false, false,
                "The fourth textfield is not valid"},
        Refusal{"YMaxOtherSeparator", "0", "1", "1", "2,5", false, false,
                "The fourth textfield is not valid"},
        Refusal{"XMaxBelowXMin", "2", "1", "1", "2", false, false,
                "the maximum x is lower than the minimum x"},
        Refusal{"XMaxEqualXMin", "1", "1", "1", "2", false, false,
                "the maximum x is lower than the minimum x"},
        Refusal{"YMaxBelowYMin", "0", "1", "3", "2", false, false,
                "the maximum y is lower than the minimum y"},
        Refusal{"YMaxEqualYMin", "0", "1", "2", "2", false, false,
                "the maximum y is lower than the minimum y"},
        Refusal{"LogXFromNegative", "-1", "1", "1", "2", true, false,
                "negativ numbers are not allowed in logarithmic scale"},
        Refusal{"LogXFromZero", "0", "1", "1", "2", true, false,
                "negativ numbers are not allowed in logarithmic scale"},
        Refusal{"LogYFromZero", "1", "2", "0", "2", false, true,
                "negativ numbers are not allowed in logarithmic scale"}),
    NameFieldCaseName());

TEST_F(ChartProperties, OkWritesEverythingBackRepaintsAndHides)
{
    SetDecimalSeparator(',');
    Open();
    const QImage picture = chart->Bitmap()->Image().copy();
    drv::TypeText(dialog->Edit1, "0,01");
    drv::TypeText(dialog->Edit2, "0,3");
    drv::TypeText(dialog->Edit3, "1e-6");
    drv::TypeText(dialog->Edit4, "0,5");
    dialog->ScrollBar1->SetPosition(3);
    dialog->ScrollBar2->SetPosition(30);
    drv::Click(dialog->CheckBox1);
    drv::Click(dialog->sho);
    drv::Click(dialog->OkButton);
    EXPECT_TRUE(dialogs->entries.empty());
    EXPECT_FALSE(dialog->Visible());
    EXPECT_EQ(chart->XMin, 0.01);
    EXPECT_EQ(chart->XMax, 0.3);
    EXPECT_EQ(chart->YMin, 1e-6);
    EXPECT_EQ(chart->YMax, 0.5);
    EXPECT_TRUE(chart->LogX);
    EXPECT_TRUE(chart->LogY);
    EXPECT_EQ(chart->XSteps, 3);
    EXPECT_EQ(chart->YSteps, 30);
    EXPECT_TRUE(chart->ShowPoints);
    EXPECT_NE(chart->Bitmap()->Image(), picture);
    // Every drawn point now carries its X mark: the arm ends of the first point.
    const double lx = std::log10(0.05 / 0.01) / std::log10(0.3 / 0.01) * 415;
    const double ly = 260 - std::log10(1e-3 / 1e-6) / std::log10(0.5 / 1e-6) * 260;
    EXPECT_EQ(PlotPixel(int(lx) - 3, int(ly) - 3), chart->PenColors[0]);
    EXPECT_EQ(PlotPixel(int(lx) + 3, int(ly) + 3), chart->PenColors[0]);
}

TEST_F(ChartProperties, EachSwatchPicksItsOwnColourOnItsOwnGesture)
{
    for (int swatch = 0; swatch < TPForm1::SwatchCount; ++swatch) {
        Open();
        const auto before = dialog->SwatchColors;
        probe->offered.clear();
        const TColor picked = RGBColor(10 + swatch, 20, 30);
        probe->QueueAnswer({true, IDOK, "", picked});
        // Swatches 1 to 6 open on a double click, 7 to 10 on a click; the other gesture
        // opens nothing.
        if (swatch < 6) {
            drv::Click(dialog->Swatches[swatch]);
            EXPECT_TRUE(probe->offered.empty()) << swatch;
            drv::DoubleClick(dialog->Swatches[swatch]);
        } else {
            drv::Click(dialog->Swatches[swatch]);
        }
        ASSERT_EQ(probe->offered, std::vector<TColor>{before[swatch]}) << swatch;
        for (int i = 0; i < TPForm1::SwatchCount; ++i)
            EXPECT_EQ(dialog->SwatchColors[i], i == swatch ? picked : before[i]) << swatch;
        EXPECT_EQ(dialog->Swatches[swatch]->Bitmap()->Canvas()->Pixel(3, 3), picked);
        drv::Click(dialog->OkButton);
        const TColor shown = swatch == 0   ? chart->BackgroundColor
                             : swatch == 1 ? chart->BorderColor
                                           : chart->PenColors[swatch - 2];
        EXPECT_EQ(shown, picked) << swatch;
    }
    // A double click on a click swatch opens its picker once.
    Open();
    probe->offered.clear();
    probe->QueueCancel();
    drv::DoubleClick(dialog->Swatches[6]);
    EXPECT_EQ(probe->offered.size(), 1u);
}

TEST_F(ChartProperties, CancelKeepsTheChartAndPickedColoursStayInTheDialogUntilReopened)
{
    Open();
    probe->QueueAnswer({true, IDOK, "", RGBColor(1, 2, 3)});
    drv::DoubleClick(dialog->Swatches[2]);
    drv::TypeText(dialog->Edit1, "0.1");
    drv::Click(dialog->CancelButton);
    EXPECT_FALSE(dialog->Visible());
    EXPECT_EQ(chart->PenColors[0], RGBColor(160, 0, 0));
    EXPECT_EQ(chart->XMin, 0.001);
    EXPECT_EQ(dialog->SwatchColors[2], RGBColor(1, 2, 3));
    Open();
    EXPECT_EQ(dialog->SwatchColors[2], RGBColor(160, 0, 0));
    EXPECT_EQ(dialog->Edit1->Text(), FloatToStr(0.001));
}

TEST_F(ChartProperties, AChartDestroyedWhileTheDialogIsOpenIsNotWrittenTo)
{
    Open();
    delete chart;
    chart = nullptr;
    EXPECT_EQ(dialog->EditedChart, nullptr);
    drv::Click(dialog->OkButton);
    EXPECT_FALSE(dialog->Visible());
}

} // namespace
