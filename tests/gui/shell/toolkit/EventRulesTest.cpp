// Which setters fire their control's event, how often handlers run, and that a throwing handler
// is reported once without stopping later events.

#include "gui/shell/toolkit/ExtCtrls.h"
#include "gui/shell/toolkit/Menus.h"
#include "gui/shell/toolkit/StdCtrls.h"
#include "tests/gui/TestDriver.h"
#include "tests/gui/shell/toolkit/ToolkitTestSupport.h"
#include "tests/support/TimeScale.h"

#include <QTimer>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace tk;
namespace drv = tk::driver;

namespace
{

using EventRules = ToolkitTest;

// One row per control: the change must fire the event once, the same value again must not, the
// silent setter must not even for a new value, and the reading must end at the silent setter's
// value.
struct SetterCase {
    std::string name;
    std::function<void()> change;       // a setter call that changes the value
    std::function<void()> sameAgain;    // the same value again
    std::function<void()> silentChange; // the silent setter, to another value
    std::function<int()> reading;       // the value after all three
    int expected;
};

TEST_F(EventRules, SettersFireOnceOnAChangeAndTheSilentSettersNever)
{
    form->Show();
    int fired = 0;
    // Every control's handler adds to this one counter, so the loop resets it per case and reads
    // only that control's firings.
    auto count = [&fired](TObject*) { ++fired; };

    auto* check = new TCheckBox(form);
    check->SetParent(form);
    check->OnClick = count;
    auto* radio = new TRadioButton(form);
    radio->SetParent(form);
    radio->OnClick = count;
    auto* group = new TRadioGroup(form);
    group->SetParent(form);
    for (const char* item : {"a", "b", "c", "d"})
        group->Items()->Add(item);
    group->OnClick = count;
    // The scroll bar gets a maximum of 1000 so that 250 and 500 lie inside its range; the next
    // test shows that positions outside it are clamped.
    auto* bar = new TScrollBar(form);
    bar->SetParent(form);
    bar->SetMax(1000);
    bar->OnChange = count;
    auto* edit = new TEdit(form);
    edit->SetParent(form);
    edit->OnChange = count;

    // The expected column is what the silent setter left behind. The check boxes read 0 after
    // SetCheckedSilent(false), the group reads 1, the bar reads 500, and the edit's "7" goes
    // through StrToInt to 7.
    const std::vector<SetterCase> cases = {
        {"CheckBox.Checked", [&] { check->SetChecked(true); }, [&] { check->SetChecked(true); },
         [&] { check->SetCheckedSilent(false); }, [&] { return int(check->Checked()); }, 0},
        {"RadioButton.Checked", [&] { radio->SetChecked(true); }, [&] { radio->SetChecked(true); },
         [&] { radio->SetCheckedSilent(false); }, [&] { return int(radio->Checked()); }, 0},
        {"RadioGroup.ItemIndex", [&] { group->SetItemIndex(2); }, [&] { group->SetItemIndex(2); },
         [&] { group->SetItemIndexSilent(1); }, [&] { return group->ItemIndex(); }, 1},
        {"ScrollBar.Position", [&] { bar->SetPosition(250); }, [&] { bar->SetPosition(250); },
         [&] { bar->SetPositionSilent(500); }, [&] { return bar->Position(); }, 500},
        {"Edit.Text", [&] { edit->SetText("0.25"); }, [&] { edit->SetText("0.25"); },
         [&] { edit->SetTextSilent("7"); }, [&] { return StrToInt(edit->Text()); }, 7},
    };
    // The order matters. The repeated value comes right after the change so that it really is
    // unchanged, and the silent setter runs last so that the value read back proves it took effect
    // without firing.
    for (const auto& c : cases) {
        fired = 0;
        c.change();
        EXPECT_EQ(fired, 1) << c.name << ": a change";
        c.sameAgain();
        EXPECT_EQ(fired, 1) << c.name << ": the same value again";
        c.silentChange();
        EXPECT_EQ(fired, 1) << c.name << ": the silent setter";
        EXPECT_EQ(c.reading(), c.expected) << c.name;
    }
}

// Positions are clamped into [Min, Max] by both setters: 1500 becomes 1000, and the silent -3
// becomes 0.
TEST_F(EventRules, ScrollBarPositionsAreClampedIntoItsRange)
{
    auto* bar = new TScrollBar(form);
    bar->SetParent(form);
    bar->SetMin(0);
    bar->SetMax(1000);
    bar->SetPosition(1500);
    EXPECT_EQ(bar->Position(), 1000);
    bar->SetPositionSilent(-3);
    EXPECT_EQ(bar->Position(), 0);
}

// Unlike TRadioGroup::SetItemIndex above, the combo box's and the list box's index setters fire no
// event. Any index outside 0..3 reads back as -1 on all three controls.
TEST_F(EventRules, ListIndexSettersAreSilentAndAnIndexOutsideTheItemsReadsMinusOne)
{
    form->Show();
    int changes = 0;
    auto* combo = new TComboBox(form);
    combo->SetParent(form);
    auto* list = new TListBox(form);
    list->SetParent(form);
    auto* group = new TRadioGroup(form);
    group->SetParent(form);
    for (const char* item : {"preset", "sigma", "pi", "left circular"}) {
        combo->Items()->Add(item);
        // Each list item carries 40 as its object value, which Objects(3) reads back unchanged
        // after the index is set.
        list->Items()->Add(item, 40);
        group->Items()->Add(item);
    }
    combo->OnChange = [&](TObject*) { ++changes; };
    list->OnClick = [&](TObject*) { ++changes; };

    combo->SetItemIndex(2);
    list->SetItemIndex(3);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(combo->ItemIndex(), 2);
    EXPECT_EQ(list->ItemIndex(), 3);
    EXPECT_EQ(list->Items()->Objects(3), 40);

    // With four items, 4 is the first index past the end, 7 lies well past it and -2 lies below 0.
    // Each must clear the selection: no combo text is shown and no radio button is checked.
    for (int outside : {7, 4, -2}) {
        combo->SetItemIndex(outside);
        list->SetItemIndex(outside);
        group->SetItemIndexSilent(outside);
        EXPECT_EQ(combo->ItemIndex(), -1) << outside;
        EXPECT_EQ(list->ItemIndex(), -1) << outside;
        EXPECT_EQ(group->ItemIndex(), -1) << outside;
        EXPECT_EQ(combo->currentText().toStdString(), "") << outside;
        for (int i = 0; i < 4; ++i)
            EXPECT_FALSE(group->Button(i)->isChecked()) << outside;
    }
    EXPECT_EQ(changes, 0);
}

// The handler is assigned after SetItemIndex(0), so the programmatic start is not counted.
// Choosing item 1 twice counts once, and item 2 makes 2.
TEST_F(EventRules, ComboBoxChangeRunsOnlyForAChoiceThatChangesTheItem)
{
    form->Show();
    int changes = 0;
    auto* combo = new TComboBox(form);
    combo->SetParent(form);
    for (const char* item : {"do nothing", "delta / beta ratio", "coupling of layers"})
        combo->Items()->Add(item);
    combo->SetItemIndex(0);
    combo->OnChange = [&](TObject*) { ++changes; };
    drv::ChooseComboItem(combo, 1);
    EXPECT_EQ(changes, 1);
    drv::ChooseComboItem(combo, 1);
    EXPECT_EQ(changes, 1);
    drv::ChooseComboItem(combo, 2);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(combo->ItemIndex(), 2);
}

TEST_F(EventRules, UserClicksFireOnceAndAssigningAHandlerTwiceKeepsOne)
{
    form->Show();
    int clicks = 0;
    auto* button = new TButton(form);
    button->SetParent(form);
    button->SetBounds(10, 10, 80, 25);
    auto handler = [&](TObject*) { ++clicks; };
    // OnClick holds a single handler, so assigning it twice replaces it rather than adding a
    // second call; one click gives 1.
    button->OnClick = handler;
    button->OnClick = handler;
    drv::Click(button);
    EXPECT_EQ(clicks, 1);

    auto* check = new TCheckBox(form);
    check->SetParent(form);
    check->SetBounds(10, 50, 120, 20);
    int checkClicks = 0;
    check->OnClick = [&](TObject*) { ++checkClicks; };
    // A user click on a check box both toggles Checked and fires OnClick once.
    drv::Click(check);
    EXPECT_TRUE(check->Checked());
    EXPECT_EQ(checkClicks, 1);

    auto* group = new TRadioGroup(form);
    group->SetParent(form);
    group->SetBounds(10, 80, 200, 100);
    for (const char* item : {"Simplex", "Levenberg && Marquardt"})
        group->Items()->Add(item);
    int groupClicks = 0;
    group->OnClick = [&](TObject*) { ++groupClicks; };
    // Clicking the item that is already checked again leaves ItemIndex at 1 and fires no second
    // OnClick.
    drv::ClickRadioItem(group, 1);
    EXPECT_EQ(group->ItemIndex(), 1);
    drv::ClickRadioItem(group, 1);
    EXPECT_EQ(groupClicks, 1);
    EXPECT_TRUE(group->Button(1)->isChecked());
}

// The mouse-down handler toggles the box silently itself. The release must not toggle it back,
// otherwise each click would leave the box unchanged; instead the first click gives true and the
// second false.
TEST_F(EventRules, ACheckBoxToggledInMouseDownDoesNotToggleAgainOnRelease)
{
    form->Show();
    auto* box = new TCheckBox(form);
    box->SetParent(form);
    box->SetBounds(10, 10, 15, 17);
    int downs = 0;
    box->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) {
        ++downs;
        box->SetCheckedSilent(!box->Checked());
    };
    drv::Click(box);
    EXPECT_EQ(downs, 1);
    EXPECT_TRUE(box->Checked());
    drv::Click(box);
    EXPECT_EQ(downs, 2);
    EXPECT_FALSE(box->Checked());
}

// Clicks go failing, working, foreign in turn. Each throw gives exactly one exception dialog, and
// the working button's click in between still runs.
TEST_F(EventRules, AThrowingHandlerMakesOneExceptionRecordAndTheNextEventRuns)
{
    form->Show();
    auto* failing = new TButton(form);
    failing->SetParent(form);
    failing->SetBounds(10, 10, 80, 25);
    failing->OnClick = [](TObject*) {
        throw EConvertError("'abc' is not a valid floating point value");
    };
    auto* foreign = new TButton(form);
    foreign->SetParent(form);
    foreign->SetBounds(10, 40, 80, 25);
    // A thrown int is not a toolkit exception; it is still reported, but with the empty text
    // checked below.
    foreign->OnClick = [](TObject*) { throw 42; };
    auto* working = new TButton(form);
    working->SetParent(form);
    working->SetBounds(10, 70, 80, 25);
    int ran = 0;
    working->OnClick = [&](TObject*) { ++ran; };

    drv::Click(failing);
    drv::Click(working);
    drv::Click(foreign);
    // Only exception dialogs are read; the one-per-throw rule gives exactly 2 entries here.
    const auto boxes = dialogs->Texts(RecordingDialogService::Kind::Exception);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "'abc' is not a valid floating point value");
    // An exception that is not one of the toolkit's shows an empty message.
    EXPECT_EQ(boxes[1], "");
    EXPECT_EQ(ran, 1);
}

// The 1000-pixel panel makes the 150-pixel box's content taller than the box, so the box could
// scroll.
TEST_F(EventRules, ScrollBoxWheelRunsTheGeneralHandlerThenOneStepHandlerPerFullStep)
{
    form->Show();
    auto* box = new TScrollBox(form);
    box->SetParent(form);
    box->SetBounds(0, 0, 200, 150);
    auto* tall = new TPanel(form);
    tall->SetParent(box);
    tall->SetBounds(0, 0, 180, 1000);
    std::vector<std::string> calls;
    // OnMouseWheel runs first with the raw delta. Then one up or down handler runs per full step
    // of 120: -240 gives two downs.
    box->OnMouseWheel = [&](TObject*, TShiftState, int delta, TPoint, bool&) {
        calls.push_back("wheel " + std::to_string(delta));
    };
    box->OnMouseWheelDown = [&](TObject*, TShiftState, TPoint, bool&) { calls.push_back("down"); };
    box->OnMouseWheelUp = [&](TObject*, TShiftState, TPoint, bool&) { calls.push_back("up"); };

    drv::Wheel(box, -240);
    EXPECT_EQ(calls, (std::vector<std::string>{"wheel -240", "down", "down"}));
    // The box itself does not scroll.
    EXPECT_EQ(box->VertPosition(), 0);

    calls.clear();
    // Partial deltas add up: 60 fires no step, and the second 60 completes 120 and fires one up
    // after its general call.
    drv::Wheel(box, 60);
    drv::Wheel(box, 60);
    EXPECT_EQ(calls, (std::vector<std::string>{"wheel 60", "wheel 60", "up"}));

    calls.clear();
    // Setting handled in the general handler stops the step handlers: -120 gives only the general
    // call.
    box->OnMouseWheel = [&](TObject*, TShiftState, int, TPoint, bool& handled) {
        calls.push_back("wheel");
        handled = true;
    };
    drv::Wheel(box, -120);
    EXPECT_EQ(calls, (std::vector<std::string>{"wheel"}));
}

// The label has no popup menu of its own. A right click on it runs its own mouse-down first, then
// the panel's menu pops up, then the chosen item runs.
TEST_F(EventRules, AControlWithoutPopupMenuShowsItsParentsAfterMouseDown)
{
    form->Show();
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(0, 0, 200, 200);
    auto* menu = new TPopupMenu(form);
    auto* item = new TMenuItem(form);
    item->SetCaption("Zoom Out");
    menu->Items()->Add(item);
    panel->SetPopupMenu(menu);
    auto* inner = new TLabel(form);
    inner->SetParent(panel);
    inner->SetBounds(10, 10, 100, 30);
    std::vector<std::string> order;
    inner->OnMouseDown = [&](TObject*, TMouseButton b, TShiftState, int, int) {
        if (b == mbRight)
            order.push_back("down");
    };
    menu->OnPopup = [&](TObject*) { order.push_back("popup"); };
    item->OnClick = [&](TObject*) { order.push_back("zoom out"); };
    EXPECT_TRUE(drv::ChoosePopupItem(inner, "Zoom Out"));
    EXPECT_EQ(order, (std::vector<std::string>{"down", "popup", "zoom out"}));
    // PopupComponent names the control that was clicked, not the panel that owns the menu.
    EXPECT_EQ(menu->PopupComponent(), inner);
}

TEST_F(EventRules, MenuItemsRunTheirHandlerAndKeepTheirCheckMarkUntilSet)
{
    auto* mainMenu = new TMainMenu(form);
    auto* modeMenu = new TMenuItem(form);
    modeMenu->SetCaption("&Mode");
    mainMenu->Items()->Add(modeMenu);
    auto* material = new TMenuItem(form);
    material->SetCaption("Material Mode");
    // The check mark is set by the program only; choosing an item never toggles it.
    material->SetChecked(true);
    auto* element = new TMenuItem(form);
    element->SetCaption("Element Mode");
    auto* separator = new TMenuItem(form);
    separator->SetCaption("________________");
    separator->SetEnabled(false);
    modeMenu->Add(material);
    modeMenu->Add(element);
    modeMenu->Add(separator);
    form->SetMenu(mainMenu);
    int chosen = 0;
    element->OnClick = [&](TObject*) { ++chosen; };
    separator->OnClick = [&](TObject*) { ++chosen; };
    material->OnClick = [&](TObject*) { ++chosen; };

    // Choosing "Element Mode" runs its handler once and leaves it unchecked.
    EXPECT_TRUE(drv::ChooseMenuItem(form, "Element Mode"));
    EXPECT_EQ(chosen, 1);
    EXPECT_FALSE(element->Checked());
    // A disabled item cannot be chosen: the driver reports false and its handler does not run, so
    // chosen stays 1.
    EXPECT_FALSE(drv::ChooseMenuItem(form, "________________"));
    EXPECT_EQ(chosen, 1);
    EXPECT_TRUE(drv::ChooseMenuItem(form, "Material Mode"));
    EXPECT_TRUE(material->Checked());
    // The lookup by "Mode" finds the item whose caption is "&Mode".
    EXPECT_EQ(drv::MenuItem(form, "Mode"), modeMenu);
}

// The expected values imply the client area grows by 100 in each direction. The
// right/bottom-anchored button moves from (300, 250) to (400, 350). The fully anchored panel grows
// from 100×100 to 200×200.
TEST_F(EventRules, AnchoredControlsFollowTheFormBeforeItsResizeHandlerRuns)
{
    auto* right = new TButton(form);
    right->SetParent(form);
    right->SetBounds(300, 250, 80, 30);
    right->SetAnchors(akRight | akBottom);
    auto* stretch = new TPanel(form);
    stretch->SetParent(form);
    stretch->SetBounds(10, 10, 100, 100);
    stretch->SetAnchors(akLeft | akTop | akRight | akBottom);
    int seenLeft = -1, seenWidth = -1;
    // The handler records positions during OnResize, so the test proves anchoring is applied
    // before the handler runs.
    form->OnResize = [&](TObject*) {
        seenLeft = right->Left();
        seenWidth = stretch->Width();
    };
    form->SetClientSize(500, 400);
    EXPECT_EQ(seenLeft, 400);
    EXPECT_EQ(seenWidth, 200);
    EXPECT_EQ(right->Top(), 350);
    EXPECT_EQ(stretch->Height(), 200);
    // Shrinking by 200×200 from 500×400 moves the button to 400-200 = 200 and shrinks the panel's
    // width to 200-200 = 0.
    form->SetClientSize(300, 200);
    EXPECT_EQ(right->Left(), 200);
    EXPECT_EQ(stretch->Width(), 0);
}

// The application's run ends when Terminate is called, whatever windows are open: a form decides
// its own closing (a non-main one only hides), so a close request of the window system that asks
// every window in turn would be refused and the run would go on. Run in a fresh process of its
// own, since a run ends only once per process.
TEST(ApplicationRun, TerminateEndsTheRunWhileSeveralFormsAreShown)
{
    // The "threadsafe" death-test style re-executes the test binary for the child, so the run
    // starts in a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Inside the child, Terminate is queued on a zero timer so that it runs only after Run has
    // started its loop. std::_Exit reports the outcome without running destructors or atexit
    // handlers: 0 if terminated, 4 if Run returned otherwise, 3 from the watchdog.
    EXPECT_EXIT(
        {
            auto* main = new TForm(Application);
            main->Show();
            for (int i = 0; i < 3; ++i)
                (new TForm(Application))->Show();
            QTimer::singleShot(0, [] { Application->Terminate(); });
            // Never hang the test run: a run that goes on past this (10 s, scaled to the build)
            // exits with 3.
            QTimer::singleShot(int(ScaledBound(std::chrono::seconds(10)).count()),
                               [] { std::_Exit(3); });
            Application->Run();
            std::_Exit(Application->Terminated() ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
