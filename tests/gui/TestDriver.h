#pragma once
// Drives the toolkit's windows as a user would, for tests: find a component by its
// owner-qualified name, click, type, press keys, turn the wheel, choose menu items, take a
// picture. Runs on the thread of the windows.

#include "gui/shell/toolkit/Classes.h"

#include <QImage>

#include <string>

namespace tk
{
class TControl;
class TForm;
class TMenuItem;
class TPopupMenu;
class TTimer;
} // namespace tk

namespace tk::driver
{

// "TFrame15.Edit1": the first part names a component anywhere (by name, else by class name),
// each further part a component it owns (directly or deeper). nullptr when nothing matches.
TComponent* Find(const std::string& path);
template <class T> T* FindAs(const std::string& path)
{
    return dynamic_cast<T*>(Find(path));
}

void ProcessEvents();
// Makes the control's window the active one, so that focus and keys behave as for a user.
void Activate(TControl* control);

// Left click in the middle of the control (a button, check box, radio button or any control).
void Click(TControl* control);
void ClickAt(TControl* control, int x, int y, TMouseButton button = mbLeft, TShiftState shift = 0);
// Item `index` of a radio group.
void ClickRadioItem(TControl* radioGroup, int index);
void DoubleClick(TControl* control, int x = -1, int y = -1);
void MouseDown(TControl* control, int x, int y, TMouseButton button = mbLeft);
void MouseMove(TControl* control, int x, int y, TShiftState buttons = 0);
void MouseUp(TControl* control, int x, int y, TMouseButton button = mbLeft);
// One wheel event of `delta` (120 is one step away from the user) at a client position.
void Wheel(TControl* control, int delta, int x = -1, int y = -1);

// Focuses the control, replaces its text by typing, then Enter ("commit").
void TypeText(TControl* control, const std::string& text);
void TypeAndCommit(TControl* control, const std::string& text);
void Key(TControl* control, WORD key, TShiftState shift = 0);

// Chooses item `index` of a combo box as the user does in its drop-down list.
void ChooseComboItem(TControl* comboBox, int index);
// Chooses list-box item `index` with the mouse.
void ChooseListItem(TControl* listBox, int index);

// The item of a form's main menu by its caption (accelerators ignored), chosen as a click.
TMenuItem* MenuItem(TForm* form, const std::string& caption);
bool ChooseMenuItem(TForm* form, const std::string& caption);
// A right click on the control, then the popup item with this caption.
bool ChoosePopupItem(TControl* control, const std::string& caption, int x = -1, int y = -1);

// Grids: a click on a cell (client pixels of the cell's middle), a double click, typing into the
// cell's editor; the key/value editor: a value typed into the row of a key and committed with
// Enter. False when the cell is not in view or the key does not exist.
bool ClickCell(TControl* grid, int col, int row, TShiftState shift = 0);
bool DoubleClickCell(TControl* grid, int col, int row);
bool TypeIntoCell(TControl* grid, int col, int row, const std::string& text);
bool CommitValue(TControl* valueListEditor, const std::string& key, const std::string& value);

// One tick of a timer as the clock would give it.
void FireTimer(TTimer* timer);

// What a user reads: the part of a grid cell's text inside its cell (the grid clips every text
// at its cell's right edge), and the part of an edit's text inside its box (an edit scrolls a
// text longer than its box to keep the caret, at the end after a new text, in view).
std::string ShownCellText(TControl* grid, int col, int row);
std::string ShownEditText(TControl* edit);

QImage Grab(TControl* control);
bool SavePng(TControl* control, const std::string& fileName);

} // namespace tk::driver
