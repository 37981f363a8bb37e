#include "gui/shell/toolkit/ExtCtrls.h"
#include "gui/shell/toolkit/Menus.h"
#include "gui/shell/toolkit/StdCtrls.h"
#include "tests/gui/TestDriver.h"
#include "tests/gui/shell/toolkit/ToolkitTestSupport.h"
#include "tests/support/TimeScale.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tk;
namespace drv = tk::driver;

namespace
{

using Controls = ToolkitTest;

TEST(Captions, DoubleAmpersandsShowOneAndSingleOnesMarkAShortcut)
{
    EXPECT_EQ(StripAccelerators("Levenberg && Marquardt"), "Levenberg & Marquardt");
    EXPECT_EQ(StripAccelerators("&File"), "File");
    EXPECT_EQ(StripAccelerators("Calculate && Save"), "Calculate & Save");
    EXPECT_EQ(StripAccelerators("Nevot &&& Croce"), "Nevot & Croce");
    EXPECT_EQ(StripAccelerators("x &"), "x ");
}

TEST(Fonts, DesignerFacesBecomeLiberationFaces)
{
    EXPECT_EQ(SubstituteFace("MS Sans Serif"), "Liberation Sans");
    EXPECT_EQ(SubstituteFace("Tahoma"), "Liberation Sans");
    EXPECT_EQ(SubstituteFace("Arial"), "Liberation Sans");
    EXPECT_EQ(SubstituteFace("Courier New"), "Liberation Mono");
    EXPECT_EQ(SubstituteFace("Symbol"), "Symbol");
    TFont f;
    f.Name = "Courier New";
    f.Height = -14;
    const QFontInfo info(ToQFont(f));
    EXPECT_EQ(info.family().toStdString(), "Liberation Mono");
    EXPECT_EQ(info.pixelSize(), 14);
}

TEST(Colors, TColorKeepsRedInTheLowestByte)
{
    EXPECT_EQ(RGBColor(255, 64, 64), 4210943);
    EXPECT_EQ(GetRValue(4210943), 255);
    EXPECT_EQ(GetGValue(4210943), 64);
    EXPECT_EQ(GetBValue(4210943), 64);
    const QColor q = ToQColor(RGBColor(170, 170, 255));
    EXPECT_EQ(q.red(), 170);
    EXPECT_EQ(q.blue(), 255);
    EXPECT_EQ(FromQColor(q), RGBColor(170, 170, 255));
}

TEST_F(Controls, DefaultExtensionIsAddedOnlyToNamesWithoutOne)
{
    struct Case {
        const char* defaultExt;
        const char* chosen;
        const char* fileName;
    } cases[] = {
        {"*.txt", "/tmp/curves", "/tmp/curves.txt"},
        {"*.txt", "/tmp/curves.dat", "/tmp/curves.dat"},
        {"all", "state", "state.all"},
        {".all", "/data/run.2/state", "/data/run.2/state.all"},
        {"", "state", "state"},
    };
    for (const auto& c : cases) {
        TSaveDialog dialog(nullptr);
        dialog.DefaultExt = c.defaultExt;
        dialog.Filter = "program state|*.all";
        dialogs->QueueFile(c.chosen);
        ASSERT_TRUE(dialog.Execute());
        EXPECT_EQ(dialog.FileName, c.fileName) << c.defaultExt << " " << c.chosen;
    }
    EXPECT_EQ(dialogs->fileRequests.back().filter, "program state|*.all");
    EXPECT_TRUE(dialogs->fileRequests.back().save);
}

TEST_F(Controls, AnEmptyAnswerQueueCancelsEveryQuestion)
{
    TOpenDialog open(nullptr);
    open.FileName = "kept.all";
    EXPECT_FALSE(open.Execute());
    EXPECT_EQ(open.FileName, "kept.all");
    TColorDialog colour(nullptr);
    colour.Color = clRed;
    EXPECT_FALSE(colour.Execute());
    EXPECT_EQ(colour.Color, clRed);
    EXPECT_EQ(Dialogs().MessageBox("Overwrite?", "Ombrix", MB_YESNO), IDCANCEL);
    dialogs->QueueAnswer({true, IDOK, "", RGBColor(1, 2, 3)});
    EXPECT_TRUE(colour.Execute());
    EXPECT_EQ(colour.Color, RGBColor(1, 2, 3));
    ShowMessage("Error: Energy value incorrect");
    EXPECT_EQ(dialogs->Texts(RecordingDialogService::Kind::Message),
              std::vector<std::string>{"Error: Energy value incorrect"});
}

// The window system's box for a save question: its three buttons, each answered from a timer as
// a user clicks it, and Escape as "Cancel".
TEST_F(Controls, TheSaveQuestionShowsSaveDiscardAndCancel)
{
    SetDialogService(nullptr);
    struct Case {
        int button; // a QMessageBox::StandardButton, or 0 for Escape
        int result;
    } cases[] = {
        {QMessageBox::Save, IDYES},
        {QMessageBox::Discard, IDNO},
        {QMessageBox::Cancel, IDCANCEL},
        {0, IDCANCEL},
    };
    for (const Case& c : cases) {
        std::vector<std::string> buttons;
        std::string text;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            answer.stop();
            text = box->text().toStdString();
            for (QAbstractButton* b : box->buttons())
                buttons.push_back(b->text().remove('&').toStdString());
            QAbstractButton* button =
                box->button(static_cast<QMessageBox::StandardButton>(c.button));
            if (c.button == 0 || !button)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                button->click();
        });
        answer.start(5);
        EXPECT_EQ(Dialogs().MessageBox("Save it?", "Ombrix", MB_SAVEDISCARDCANCEL | MB_ICONWARNING),
                  c.result)
            << c.button;
        EXPECT_EQ(text, "Save it?");
        std::sort(buttons.begin(), buttons.end());
        EXPECT_EQ(buttons, (std::vector<std::string>{"Cancel", "Discard", "Save"}));
    }
}

TEST_F(Controls, ComponentsAreFoundByOwnerQualifiedName)
{
    auto* frame = new TFrame(form, "TFrame15");
    frame->SetParent(form);
    auto* edit = new TEdit(frame);
    edit->SetName("Edit1");
    edit->SetParent(frame);
    auto* otherFrame = new TFrame(form, "TFrame13");
    otherFrame->SetParent(form);
    auto* otherEdit = new TEdit(otherFrame);
    otherEdit->SetName("Edit1");
    otherEdit->SetParent(otherFrame);

    EXPECT_EQ(drv::Find("TFrame15.Edit1"), edit);
    EXPECT_EQ(drv::Find("TFrame13.Edit1"), otherEdit);
    EXPECT_EQ(drv::Find("TestForm.TFrame13.Edit1"), otherEdit);
    EXPECT_EQ(drv::FindAs<TEdit>("TFrame15.Edit1"), edit);
    EXPECT_EQ(drv::Find("TFrame15.Edit2"), nullptr);
    EXPECT_EQ(drv::Find("TFrame99.Edit1"), nullptr);
}

TEST_F(Controls, TypingCommitsWithEnterAndFiresChangeAndKeyEvents)
{
    form->Show();
    auto* edit = new TEdit(form);
    edit->SetParent(form);
    edit->SetBounds(10, 10, 100, 22);
    edit->SetText("0.25");
    int changes = 0;
    std::vector<WORD> keysUp;
    edit->OnChange = [&](TObject*) { ++changes; };
    edit->OnKeyUp = [&](TObject*, WORD& key, TShiftState) { keysUp.push_back(key); };
    drv::TypeAndCommit(edit, "0.5");
    EXPECT_EQ(edit->Text(), "0.5");
    EXPECT_EQ(changes, 3); // one per typed character
    ASSERT_FALSE(keysUp.empty());
    EXPECT_EQ(keysUp.back(), VK_RETURN);
}

TEST_F(Controls, ATimerTicksOnlyWhileEnabled)
{
    auto* timer = new TTimer(form);
    // The real clock stays far from its first tick while the test gives ticks by hand.
    timer->SetInterval(600000);
    int ticks = 0;
    timer->OnTimer = [&](TObject*) { ++ticks; };
    drv::FireTimer(timer);
    timer->SetEnabled(false);
    drv::FireTimer(timer);
    EXPECT_EQ(ticks, 1);
}

TEST_F(Controls, MemoLinesAndListItemsKeepTheirOrder)
{
    auto* memo = new TMemo(form);
    memo->SetParent(form);
    EXPECT_EQ(memo->Lines()->Count(), 0);
    memo->Lines()->Add("current directory: /tmp/");
    memo->Lines()->Add("time: 0.25");
    memo->Lines()->Add("");
    EXPECT_EQ(memo->Lines()->Count(), 3);
    EXPECT_EQ(memo->Lines()->Strings(1), "time: 0.25");
    memo->Lines()->Delete(0);
    EXPECT_EQ(memo->Lines()->Strings(0), "time: 0.25");
    auto* list = new TListBox(form);
    list->SetParent(form);
    list->Items()->Add("Empty (active)", 0);
    list->Items()->Add("scan.dat (Fit)", 1);
    list->Items()->Insert(1, "middle", 5);
    EXPECT_EQ(list->Items()->Strings(2), "scan.dat (Fit)");
    EXPECT_EQ(list->Items()->Objects(1), 5);
    EXPECT_THROW(list->Items()->Strings(3), std::out_of_range);
}

// Guard: the memo's lines are the lines of its text, a text ending in a line feed ending in an
// empty line, and an empty memo has none; lines go in and out at any place, and a text typed
// into the memo takes lines added after it.
TEST_F(Controls, MemoLinesAreTheLinesOfItsTextWhereverTheyAreAddedOrDeleted)
{
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\n", {"one", ""}},
        {"\n", {"", ""}},
        {"one\ntwo", {"one", "two"}},
        {"one\n\nthree\n", {"one", "", "three", ""}},
    };
    auto* memo = new TMemo(form);
    memo->SetParent(form);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        memo->SetText(c.text);
        TStrings* lines = memo->Lines();
        ASSERT_EQ(lines->Count(), static_cast<int>(c.lines.size()));
        for (size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(lines->Strings(static_cast<int>(i)), c.lines[i]) << i;
        // Appended, the new line follows the last one, an empty last line too.
        lines->Add("added");
        std::string expected = c.text;
        expected += std::string(expected.empty() ? "" : "\n") + "added";
        EXPECT_EQ(memo->Text(), expected);
        EXPECT_EQ(lines->Count(), static_cast<int>(c.lines.size()) + 1);
        EXPECT_EQ(lines->Strings(lines->Count() - 1), "added");
    }

    memo->SetText("");
    TStrings* lines = memo->Lines();
    lines->Insert(0, "b");
    lines->Insert(0, "a");
    lines->Insert(2, "d");
    lines->Insert(2, "c");
    EXPECT_EQ(memo->Text(), "a\nb\nc\nd");
    EXPECT_THROW(lines->Insert(5, "f"), std::out_of_range);
    lines->Delete(1);
    EXPECT_EQ(memo->Text(), "a\nc\nd");
    lines->Delete(2);
    EXPECT_EQ(memo->Text(), "a\nc");
    lines->Delete(0);
    EXPECT_EQ(memo->Text(), "c");
    EXPECT_THROW(lines->Delete(1), std::out_of_range);
    lines->Delete(0);
    EXPECT_EQ(memo->Text(), "");
    EXPECT_EQ(lines->Count(), 0);
    // The empty line left is an empty memo.
    memo->SetText("one\n");
    lines->Delete(0);
    EXPECT_EQ(memo->Text(), "");
    EXPECT_EQ(lines->Count(), 0);
}

// A line added at the end of a memo costs the same however many lines the memo holds: 100,000
// lines, as a script printing them gives them, go in within a few seconds on a busy machine. The
// bound only tells that apart from a memo that reads its whole text for every line added (many
// minutes for these lines); the clock is looked at as the lines go in, so such a memo stops at the
// bound.
TEST_F(Controls, AMemoTakesAHundredThousandLinesAtItsEndWellWithinABoundAndKeepsTheirOrder)
{
    auto* memo = new TMemo(form);
    memo->SetParent(form);
    memo->SetBounds(0, 0, 400, 300);
    form->Show();
    constexpr int kLines = 100000;
    auto line = [](int i) { return "line " + std::to_string(i + 1); };
    const auto bound = ScaledBound(std::chrono::seconds(60));
    const auto start = std::chrono::steady_clock::now();
    int added = 0;
    while (added < kLines) {
        if (added % 500 == 0 && std::chrono::steady_clock::now() - start > bound)
            break;
        memo->Lines()->Add(line(added));
        ++added;
    }
    ASSERT_EQ(added, kLines) << "lines added within " << bound.count() / 1000.0 << " s";
    ASSERT_EQ(memo->Lines()->Count(), kLines);
    int misread = 0;
    for (int i = 0; i < kLines; ++i)
        if (memo->Lines()->Strings(i) != line(i) && ++misread <= 3)
            ADD_FAILURE() << "line " << i << ": " << memo->Lines()->Strings(i);
    EXPECT_EQ(misread, 0);
    // The memo's own text holds them too, one a line.
    const std::string text = memo->Text();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kLines - 1);
    EXPECT_EQ(text.substr(0, 14), "line 1\nline 2\n");
    EXPECT_EQ(text.substr(text.size() - 12), "\nline 100000");
}

// A form of the standard controls as a user sees them; the picture is written for inspection.
TEST_F(Controls, AFormOfTheStandardControlsRendersOffscreen)
{
    form->SetCaption("Controls");
    form->SetClientSize(520, 380);
    TFont font;
    font.Height = -14;
    form->SetFont(font);
    auto* menu = new TMainMenu(form);
    for (const char* caption : {"&File", "Mode", "Script", "Layer", "Help"}) {
        auto* item = new TMenuItem(form);
        item->SetCaption(caption);
        menu->Items()->Add(item);
    }
    form->SetMenu(menu);

    auto* group = new TRadioGroup(form);
    group->SetParent(form);
    group->SetCaption("Algorithm");
    group->SetBounds(8, 8, 250, 120);
    for (const char* item :
         {"Simplex", "Levenberg && Marquardt", "Simplex with simulated annealing", "Evolution"})
        group->Items()->Add(item);
    group->SetItemIndexSilent(1);

    auto* label = new TLabel(form);
    label->SetParent(form);
    label->SetCaption("Occam's razor parameter Q && more");
    label->SetBounds(270, 12, 240, 20);
    auto* edit = new TEdit(form);
    edit->SetParent(form);
    edit->SetBounds(270, 34, 120, 24);
    edit->SetText(FloatToStrF(1e-5, ffExponent, 6, 2));
    auto* check = new TCheckBox(form);
    check->SetParent(form);
    check->SetCaption("fast convolution ");
    check->SetBounds(270, 64, 200, 20);
    check->SetCheckedSilent(true);
    auto* combo = new TComboBox(form);
    combo->SetParent(form);
    combo->SetBounds(270, 92, 160, 24);
    for (const char* item : {"preset", "sigma", "pi", "left circular", "right circular"})
        combo->Items()->Add(item);
    combo->SetItemIndex(3);

    auto* button = new TButton(form);
    button->SetParent(form);
    button->SetCaption("Calculate && Save");
    button->SetBounds(8, 140, 150, 30);
    auto* wrapped = new TButton(form);
    wrapped->SetParent(form);
    wrapped->SetWordWrap(true);
    wrapped->SetCaption("Start webserver with current state http://localhost:8080/");
    wrapped->SetBounds(170, 128, 180, 50);

    auto* header = new TPanel(form);
    header->SetParent(form);
    header->SetCaption("Const. Energy Settings");
    TFont mono;
    mono.Name = "Courier New";
    mono.Height = -13;
    header->SetFont(mono);
    header->SetColor(RGBColor(160, 160, 160));
    header->SetBounds(8, 182, 340, 20);

    auto* memo = new TMemo(form);
    memo->SetParent(form);
    memo->SetBounds(8, 210, 250, 80);
    memo->SetWordWrap(false);
    memo->Lines()->Add("current directory: /tmp/");
    memo->Lines()->Add("time: " + FloatToStr(0.25));
    auto* list = new TListBox(form);
    list->SetParent(form);
    list->SetBounds(270, 210, 240, 80);
    list->Items()->Add("Empty (active)");
    list->Items()->Add("measured.dat (Fit)");
    list->SetItemIndex(0);
    auto* bar = new TScrollBar(form);
    bar->SetParent(form);
    bar->SetBounds(8, 300, 500, 17);
    bar->SetMax(1000);
    bar->SetPositionSilent(250);
    auto* pages = new TPageControl(form);
    pages->SetParent(form);
    pages->SetBounds(8, 322, 500, 50);
    for (const char* caption : {"Experiment", "Sample", "Fit"}) {
        auto* sheet = new TTabSheet(form);
        sheet->SetCaption(caption);
        sheet->SetPageControl(pages);
    }
    auto* onSheet = new TLabel(form);
    onSheet->SetParent(pages->Pages(0));
    onSheet->SetCaption("on the first sheet");
    onSheet->SetBounds(4, 2, 200, 16);

    form->Show();
    const QImage image = drv::Grab(form);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 520);
    EXPECT_TRUE(drv::SavePng(form, "toolkit-controls.png"));
    // The header panel is filled with its grey.
    const QColor grey =
        image.pixelColor(header->Left() + 3, header->Top() + menu->Items()->Count() * 0 +
                                                 form->Height() - form->ClientHeight() + 3);
    EXPECT_EQ(grey, QColor(160, 160, 160));
    EXPECT_EQ(group->Button(1)->text().toStdString(), "Levenberg && Marquardt");
    EXPECT_EQ(pages->PageCount(), 3);
    EXPECT_EQ(pages->Pages(2)->Caption(), "Fit");
    EXPECT_EQ(onSheet->Parent(), pages->Pages(0));
    EXPECT_TRUE(onSheet->Widget()->isVisible());
    EXPECT_EQ(label->text().toStdString(), "Occam's razor parameter Q & more");
}

} // namespace
