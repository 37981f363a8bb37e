// The tabs' box containers: the boxes in order, expanding and collapsing, the boxes of the "Fit"
// tab for the evolutionary fit, and the wheel.

#include "tests/gui/shell/MainWindowFixture.h"

#include <string>
#include <vector>

using namespace tk;

namespace
{

// Returns the captions of the visible headers in their order, skipping hidden ones.
std::vector<std::string> ShownTitles(const TFrame4* box)
{
    std::vector<std::string> titles;
    for (std::size_t i = 0; i < box->Headers.size(); ++i)
        if (box->Headers[i]->Visible())
            titles.push_back(box->Headers[i]->Caption());
    return titles;
}

// Checks each tab's container for its titles and its collapsed layout. Headers are 20 px high on a
// 23 px pitch (header i at 23*i), 10 px narrower than the scroll box, and each content frame is
// hidden and parented to ScrollBox1.
TEST_F(MainWindowTest, EachTabHoldsItsBoxesInOrderAllCollapsed)
{
    struct Case {
        TTabSheet* sheet;
        TFrame4* box;
        std::vector<std::string> titles;
    };
    const std::vector<Case> cases = {
        {form->FitSheet,
         form->FitContainer,
         {"What to Fit", "Additional Fit Parameters", "Fitting window", "Algorithm", "Parameters",
          "Start / Stop", "Evolution"}},
        {form->ExperimentSheet,
         form->ExperimentContainer,
         {"Const. Energy Settings", "Energy Scan Settings (Const qz.)", "Map Calculations",
          "Simulation Parameters", "Polarization", "Miscellaneous Settings", "Debug Window"}},
        {form->SampleSheet,
         form->SampleContainer,
         {"Dataset", "Adaptive Layer Segmentation", "Optical Constants Database",
          "Magnetization Direction", "Magnetization profile"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.titles.front());
        ASSERT_NE(c.box, nullptr);
        EXPECT_EQ(c.box->Parent(), c.sheet);
        EXPECT_EQ(c.box->Titles, c.titles);
        ASSERT_EQ(c.box->Headers.size(), c.titles.size());
        for (std::size_t i = 0; i < c.titles.size(); ++i) {
            EXPECT_EQ(c.box->Headers[i]->Caption(), c.titles[i]);
            EXPECT_EQ(c.box->Headers[i]->Top(), static_cast<int>(23 * i));
            EXPECT_EQ(c.box->Headers[i]->Height(), 20);
            EXPECT_EQ(c.box->Headers[i]->Width(), c.box->ScrollBox1->Width() - 10);
            EXPECT_EQ(c.box->Headers[i]->Color(), RGBColor(160, 160, 160));
            EXPECT_EQ(c.box->Headers[i]->Font().Name, "Courier New");
            EXPECT_FALSE(c.box->Expanded[i]);
            EXPECT_FALSE(c.box->Contents[i]->Visible());
            EXPECT_EQ(c.box->Contents[i]->Parent(), c.box->ScrollBox1);
        }
    }
    // Every box is flagged as shown except index 6, "Evolution", of the Fit container.
    for (const Case& c : cases)
        for (std::size_t i = 0; i < c.titles.size(); ++i)
            EXPECT_EQ(c.box->Shown[i], c.box != form->FitContainer || i != 6) << c.titles[i];
    // No fit algorithm chosen shows "Algorithm" and "Start / Stop" and hides "Evolution".
    EXPECT_EQ(
        ShownTitles(form->FitContainer),
        (std::vector<std::string>{"What to Fit", "Additional Fit Parameters", "Fitting window",
                                  "Algorithm", "Parameters", "Start / Stop"}));
}

TEST_F(MainWindowTest, AHeaderClickExpandsAndScrollsToTheTopAndASecondCollapses)
{
    TFrame4* box = form->ExperimentContainer;
    form->Ref->SetActivePageIndex(0);
    driver::ProcessEvents();
    // Expand "Miscellaneous Settings" and "Polarization" so that the box can scroll.
    driver::Click(box->Headers[5]);
    driver::Click(box->Headers[4]);
    EXPECT_TRUE(box->Expanded[4]);
    EXPECT_TRUE(box->Expanded[5]);
    box->ScrollBox1->SetVertPosition(200);
    ASSERT_EQ(box->ScrollBox1->VertPosition(), 200);

    // Expanding a header resets the scroll position from 200 to 0.
    driver::Click(box->Headers[1]);
    EXPECT_TRUE(box->Expanded[1]);
    EXPECT_EQ(box->ScrollBox1->VertPosition(), 0);
    // Headers and contents one under the other, 3 pixels between a header and what follows.
    TFrame* scan = box->Contents[1];
    EXPECT_TRUE(scan->Visible());
    EXPECT_EQ(box->Headers[1]->Top(), 23);
    // Header 1 sits at 23, so its contents start 23 below, at 46. The next header follows directly
    // at 46 plus the content height, and header 4 lies two collapsed headers (2 * 23) further
    // down.
    EXPECT_EQ(scan->Top(), 46);
    EXPECT_EQ(box->Headers[2]->Top(), 46 + scan->Height());
    EXPECT_EQ(box->Headers[4]->Top(), 46 + scan->Height() + 2 * 23);
    EXPECT_EQ(box->Contents[4]->Top(), box->Headers[4]->Top() + 23);

    driver::Click(box->Headers[1]);
    EXPECT_FALSE(box->Expanded[1]);
    EXPECT_FALSE(scan->Visible());
    // Once collapsed, header 2 returns to 2 * 23 = 46.
    EXPECT_EQ(box->Headers[2]->Top(), 46);
    // The other boxes keep their state.
    EXPECT_TRUE(box->Expanded[4]);
    EXPECT_TRUE(box->Expanded[5]);
    EXPECT_FALSE(box->Expanded[0]);
}

// With every box expanded and the view scrolled to 300, BoxRelayout must not move any header. Tops
// are in content coordinates, independent of the scroll position.
TEST_F(MainWindowTest, ARelayoutWhileScrolledKeepsTheBoxesWhereTheyAre)
{
    TFrame4* box = form->ExperimentContainer;
    for (TPanel* header : box->Headers)
        driver::Click(header);
    box->ScrollBox1->SetVertPosition(300);
    ASSERT_EQ(box->ScrollBox1->VertPosition(), 300);
    std::vector<int> tops;
    for (TPanel* header : box->Headers)
        tops.push_back(header->Top());
    box->BoxRelayout();
    driver::ProcessEvents();
    for (std::size_t i = 0; i < box->Headers.size(); ++i)
        EXPECT_EQ(box->Headers[i]->Top(), tops[i]);
    EXPECT_EQ(box->ScrollBox1->VertPosition(), 300);
    // The last header lies where the expanded contents above it end: content coordinates.
    int y = 0;
    for (std::size_t i = 0; i + 1 < box->Headers.size(); ++i)
        y += 23 + box->Contents[i]->Height();
    EXPECT_EQ(box->Headers.back()->Top(), y);
}

TEST_F(MainWindowTest, EvolutionShowsItsBoxInPlaceOfAlgorithmAndStartStop)
{
    TFrame4* box = form->FitContainer;
    form->Ref->SetActivePageIndex(2);
    driver::ProcessEvents();
    // "Algorithm" is expanded before the switch so the test can check that this state survives
    // being hidden.
    driver::Click(box->Headers[3]); // "Algorithm" expanded
    ASSERT_TRUE(box->Expanded[3]);

    // Fit type item 3 hides "Algorithm" (3) and "Start / Stop" (5) and shows "Evolution" (6).
    // Hidden headers take no space, so "Parameters" moves up to 3*23 and "Evolution" to 4*23.
    driver::ClickRadioItem(form->FitTypeFrame->RadioGroup1, 3);
    EXPECT_EQ(ShownTitles(box),
              (std::vector<std::string>{"What to Fit", "Additional Fit Parameters",
                                        "Fitting window", "Parameters", "Evolution"}));
    EXPECT_FALSE(box->Contents[3]->Visible());
    EXPECT_EQ(box->Headers[4]->Top(), 3 * 23);
    EXPECT_EQ(box->Headers[6]->Top(), 4 * 23);

    driver::ClickRadioItem(form->FitTypeFrame->RadioGroup1, 1);
    EXPECT_EQ(ShownTitles(box), (std::vector<std::string>{
                                    "What to Fit", "Additional Fit Parameters", "Fitting window",
                                    "Algorithm", "Parameters", "Start / Stop"}));
    // "Algorithm" comes back expanded, as it was.
    EXPECT_TRUE(box->Contents[3]->Visible());
    // The "Algorithm" header is back at 3*23, so its contents sit one pitch below, at 4*23.
    EXPECT_EQ(box->Contents[3]->Top(), 4 * 23);
}

TEST_F(MainWindowTest, TheMainWindowsModeGroupLeavesTheFitBoxesAlone)
{
    driver::ClickRadioItem(form->FitTypeFrame->RadioGroup1, 3);
    ASSERT_FALSE(form->FitContainer->Shown[3]);
    // The main window's RadioGroup1 is a separate group from FitTypeFrame's. Choosing its item 1
    // leaves the Shown flags set by the fit type alone.
    driver::ClickRadioItem(form->RadioGroup1, 1);
    EXPECT_EQ(form->RadioGroup1->ItemIndex(), 1);
    EXPECT_FALSE(form->FitContainer->Shown[3]);
    EXPECT_TRUE(form->FitContainer->Shown[6]);
}

TEST_F(MainWindowTest, ThreeWheelNotchesDownScroll420Pixels)
{
    // All headers are expanded so the contents are tall enough to scroll at least 420 px.
    TFrame4* box = form->ExperimentContainer;
    for (TPanel* header : box->Headers)
        driver::Click(header);
    ASSERT_EQ(box->ScrollBox1->VertPosition(), 0);
    for (int notch = 0; notch < 3; ++notch)
        driver::Wheel(box->ScrollBox1, -120);
    // Each notch: the wheel delta (120) and then 20 for the full step down.
    EXPECT_EQ(box->ScrollBox1->VertPosition(), 420);
    driver::Wheel(box->ScrollBox1, 120);
    // Trace: three notches down give 3 * (120 + 20) = 420, and one notch up takes back 140,
    // leaving 280.
    EXPECT_EQ(box->ScrollBox1->VertPosition(), 280);
    // Half notches add up to a full step before the extra 20 comes.
    driver::Wheel(box->ScrollBox1, -60);
    EXPECT_EQ(box->ScrollBox1->VertPosition(), 340);
    driver::Wheel(box->ScrollBox1, -60);
    // Trace: 280 + 60 = 340 with no extra. The second half notch completes a full 120, so it adds
    // 60 + 20, reaching 420.
    EXPECT_EQ(box->ScrollBox1->VertPosition(), 420);
}

} // namespace
