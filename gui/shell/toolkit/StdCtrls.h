#pragma once
// The standard controls: buttons, edits, labels, check and radio buttons, combo and list boxes,
// memos.

#include "gui/shell/toolkit/Controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <memory>

namespace tk
{

enum TModalResult {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7
};

class TButton : public TControlImpl<QPushButton>
{
public:
    explicit TButton(TComponent* owner);
    // The default button of a window: a flag that the program reads; Enter does nothing by itself.
    bool Default() const { return m_default; }
    void SetDefault(bool value) { m_default = value; }
    bool WordWrap() const { return m_wordWrap; }
    void SetWordWrap(bool value);
    int ModalResult = mrNone;
    // What a press of the button does: OnClick.
    void Click();

protected:
    void ApplyCaption() override;

private:
    bool m_default = false;
    bool m_wordWrap = false;
    QLabel* m_wrapLabel = nullptr;
};

class TEdit : public TControlImpl<QLineEdit>
{
public:
    explicit TEdit(TComponent* owner);
    std::string Text() const;
    // Fires OnChange when the text changes.
    void SetText(const std::string& text);
    void SetTextSilent(const std::string& text);
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool value) { setReadOnly(value); }
    // The width the edit needs to show `text` whole in its font, with its frame and margins.
    int WidthForText(const std::string& text) const;
    TNotifyEvent OnChange;
};

class TLabel : public TControlImpl<QLabel>
{
public:
    explicit TLabel(TComponent* owner);
    bool AutoSize = true;
    void SetWordWrap(bool value) { setWordWrap(value); }
    void SetTransparent(bool value);

protected:
    void ApplyCaption() override;
};

class TCheckBox : public TControlImpl<QCheckBox>
{
public:
    explicit TCheckBox(TComponent* owner);
    bool Checked() const { return isChecked(); }
    // Fires OnClick when the state changes.
    void SetChecked(bool value);
    void SetCheckedSilent(bool value);

    bool MousePressed(QMouseEvent* e) override;
    bool MouseReleased(QMouseEvent* e) override;

protected:
    void ApplyCaption() override;
    // The whole control takes the click, not only the box and its caption.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    bool m_toggledInMouseDown = false;
};

class TRadioButton : public TControlImpl<QRadioButton>
{
public:
    explicit TRadioButton(TComponent* owner);
    bool Checked() const { return isChecked(); }
    void SetChecked(bool value);
    void SetCheckedSilent(bool value);

protected:
    void ApplyCaption() override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// A list of items with an item index; an index outside the items shows none and reads -1.
class TComboBox : public TControlImpl<QComboBox>
{
public:
    explicit TComboBox(TComponent* owner);
    ~TComboBox() override;
    TStrings* Items() { return m_items.get(); }
    int ItemIndex() const;
    // Silent: OnChange runs only for a change the user makes.
    void SetItemIndex(int index);
    std::string Text() const;
    TNotifyEvent OnChange;
    // A choice as the user makes it in the drop-down list.
    void UserSelect(int index);

private:
    class ItemList;
    std::unique_ptr<TStrings> m_items;
    int m_lastUserIndex = -1;
};

class TListBox : public TControlImpl<QListWidget>
{
public:
    explicit TListBox(TComponent* owner);
    ~TListBox() override;
    // Each item carries an integer (Objects).
    TStrings* Items() { return m_items.get(); }
    int ItemIndex() const;
    void SetItemIndex(int index); // silent
    bool Selected(int index) const { return index >= 0 && index == ItemIndex(); }
    int SelCount() const { return ItemIndex() >= 0 ? 1 : 0; }

    bool MouseDoubleClicked(QMouseEvent* e) override;

private:
    class ItemList;
    std::unique_ptr<TStrings> m_items;
};

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

class TMemo : public TControlImpl<QPlainTextEdit>
{
public:
    explicit TMemo(TComponent* owner, std::string className = "TMemo");
    ~TMemo() override;
    TStrings* Lines() { return m_lines.get(); }
    void SetScrollBars(TScrollStyle style);
    void SetWordWrap(bool value);
    void SetReadOnly(bool value) { setReadOnly(value); }
    std::string Text() const;
    void SetText(const std::string& text);
    TNotifyEvent OnChange;

private:
    class LineList;
    std::unique_ptr<TStrings> m_lines;
};

} // namespace tk
