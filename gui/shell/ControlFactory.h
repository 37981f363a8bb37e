#pragma once
// Small helpers that place the standard controls the way the window designer stores them: a
// name, a caption or start text, a parent and a place. Radio groups and combo boxes get their
// parent before their items.

#include "gui/shell/toolkit/ExtCtrls.h"
#include "gui/shell/toolkit/Grids.h"
#include "gui/shell/toolkit/StdCtrls.h"

#include <initializer_list>
#include <string>

namespace place
{

tk::TLabel* Label(tk::TComponent* owner, tk::TControl* parent, const std::string& caption, int left,
                  int top, const std::string& name = "");
tk::TEdit* Edit(tk::TComponent* owner, tk::TControl* parent, const std::string& name, int left,
                int top, int width, const std::string& text);
tk::TButton* Button(tk::TComponent* owner, tk::TControl* parent, const std::string& name,
                    const std::string& caption, int left, int top, int width, int height);
tk::TCheckBox* CheckBox(tk::TComponent* owner, tk::TControl* parent, const std::string& name,
                        const std::string& caption, int left, int top, int width, bool checked);
tk::TRadioButton* RadioButton(tk::TComponent* owner, tk::TControl* parent, const std::string& name,
                              const std::string& caption, int left, int top, int width,
                              bool checked);
tk::TGroupBox* GroupBox(tk::TComponent* owner, tk::TControl* parent, const std::string& name,
                        const std::string& caption, int left, int top, int width, int height);
// `index` -1 leaves the group without a selection.
tk::TRadioGroup* RadioGroup(tk::TComponent* owner, tk::TControl* parent, const std::string& name,
                            const std::string& caption, int left, int top, int width, int height,
                            int columns, std::initializer_list<const char*> items, int index);
tk::TComboBox* ComboBox(tk::TComponent* owner, tk::TControl* parent, const std::string& name,
                        int left, int top, int width, std::initializer_list<const char*> items,
                        int index);

} // namespace place
