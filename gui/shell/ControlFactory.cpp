/*
 * Creates each standard control through Make, then sets its place, caption and start value. Make
 * builds the control on the owner, names it when a name is given and attaches it to the parent.
 * Edits and combo boxes get a fixed height of 21, and check and radio buttons get 17. Start values
 * go through the silent setters where those exist, while the combo box's index goes through
 * SetItemIndex.
 */
#include "gui/shell/ControlFactory.h"

using namespace tk;

namespace place
{

namespace
{

template <class T> T* Make(TComponent* owner, TControl* parent, const std::string& name)
{
    auto* c = new T(owner);
    // An empty name leaves the control's name unset. The parent is attached only after naming.
    if (!name.empty())
        c->SetName(name);
    c->SetParent(parent);
    return c;
}

} // namespace

TLabel* Label(TComponent* owner, TControl* parent, const std::string& caption, int left, int top,
              const std::string& name)
{
    auto* l = Make<TLabel>(owner, parent, name);
    l->SetCaption(caption);
    // The label is sized to its caption, so only its left and top are taken as arguments.
    l->adjustSize();
    l->SetLeft(left);
    l->SetTop(top);
    return l;
}

TEdit* Edit(TComponent* owner, TControl* parent, const std::string& name, int left, int top,
            int width, const std::string& text)
{
    auto* e = Make<TEdit>(owner, parent, name);
    e->SetBounds(left, top, width, 21);
    e->SetTextSilent(text);
    return e;
}

TButton* Button(TComponent* owner, TControl* parent, const std::string& name,
                const std::string& caption, int left, int top, int width, int height)
{
    auto* b = Make<TButton>(owner, parent, name);
    b->SetBounds(left, top, width, height);
    b->SetCaption(caption);
    return b;
}

TCheckBox* CheckBox(TComponent* owner, TControl* parent, const std::string& name,
                    const std::string& caption, int left, int top, int width, bool checked)
{
    auto* c = Make<TCheckBox>(owner, parent, name);
    c->SetBounds(left, top, width, 17);
    c->SetCaption(caption);
    c->SetCheckedSilent(checked);
    return c;
}

TRadioButton* RadioButton(TComponent* owner, TControl* parent, const std::string& name,
                          const std::string& caption, int left, int top, int width, bool checked)
{
    auto* r = Make<TRadioButton>(owner, parent, name);
    r->SetBounds(left, top, width, 17);
    r->SetCaption(caption);
    r->SetCheckedSilent(checked);
    return r;
}

TGroupBox* GroupBox(TComponent* owner, TControl* parent, const std::string& name,
                    const std::string& caption, int left, int top, int width, int height)
{
    auto* g = Make<TGroupBox>(owner, parent, name);
    g->SetBounds(left, top, width, height);
    g->SetCaption(caption);
    return g;
}

TRadioGroup* RadioGroup(TComponent* owner, TControl* parent, const std::string& name,
                        const std::string& caption, int left, int top, int width, int height,
                        int columns, std::initializer_list<const char*> items, int index)
{
    auto* g = Make<TRadioGroup>(owner, parent, name);
    g->SetBounds(left, top, width, height);
    g->SetCaption(caption);
    g->SetColumns(columns);
    // Items are added after the parent is set, and the index is applied only once they exist, so
    // it counts into these items.
    for (const char* item : items)
        g->Items()->Add(item);
    g->SetItemIndexSilent(index);
    return g;
}

TComboBox* ComboBox(TComponent* owner, TControl* parent, const std::string& name, int left, int top,
                    int width, std::initializer_list<const char*> items, int index)
{
    auto* c = Make<TComboBox>(owner, parent, name);
    c->SetBounds(left, top, width, 21);
    for (const char* item : items)
        c->Items()->Add(item);
    // Unlike the other helpers, this sets the index through SetItemIndex, not a silent setter.
    c->SetItemIndex(index);
    return c;
}

} // namespace place
