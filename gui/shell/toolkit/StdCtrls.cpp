#include "gui/shell/toolkit/StdCtrls.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <stdexcept>

namespace tk
{

namespace
{
std::string S(const QString& s)
{
    return s.toStdString();
}
} // namespace

// ---- TButton

TButton::TButton(TComponent* owner) : TControlImpl<QPushButton>(owner, "TButton")
{
    m_clickOnRelease = false;
    setAutoDefault(false);
    setDefault(false);
    QObject::connect(this, &QPushButton::clicked, [this] { Fire(OnClick, this); });
}

void TButton::Click()
{
    if (isEnabled())
        Fire(OnClick, this);
}

void TButton::SetWordWrap(bool value)
{
    m_wordWrap = value;
    if (value && !m_wrapLabel) {
        m_wrapLabel = new QLabel(this);
        m_wrapLabel->setWordWrap(true);
        m_wrapLabel->setAlignment(Qt::AlignCenter);
        m_wrapLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(4, 2, 4, 2);
        layout->addWidget(m_wrapLabel);
    }
    if (m_wrapLabel)
        m_wrapLabel->setVisible(value);
    ApplyCaption();
}

void TButton::ApplyCaption()
{
    if (m_wordWrap && m_wrapLabel) {
        setText(QString());
        m_wrapLabel->setText(QString::fromStdString(StripAccelerators(m_caption)));
    } else {
        setText(QString::fromStdString(m_caption)); // the button shows "&&" as one "&" itself
    }
}

// ---- TEdit

TEdit::TEdit(TComponent* owner) : TControlImpl<QLineEdit>(owner, "TEdit")
{
    QObject::connect(this, &QLineEdit::textEdited, [this] { Fire(OnChange, this); });
}

int TEdit::WidthForText(const std::string& text) const
{
    // As the line edit sizes itself for its hint: the text's advance, the edit's horizontal
    // margin (2 pixels each side), its text margins and what the style adds for the frame; one
    // pixel more for the caret after the last character.
    constexpr int kHorizontalMargin = 2;
    const QMargins margins = textMargins() + contentsMargins();
    const int inner = fontMetrics().horizontalAdvance(QString::fromStdString(text)) +
                      2 * kHorizontalMargin + margins.left() + margins.right() + 1;
    QStyleOptionFrame option;
    initStyleOption(&option);
    return style()
        ->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(inner, height()), this)
        .width();
}

std::string TEdit::Text() const
{
    return S(text());
}

void TEdit::SetText(const std::string& text)
{
    const bool changed = Text() != text;
    setText(QString::fromStdString(text));
    if (changed)
        Fire(OnChange, this);
}

void TEdit::SetTextSilent(const std::string& text)
{
    setText(QString::fromStdString(text));
}

// ---- TLabel

TLabel::TLabel(TComponent* owner) : TControlImpl<QLabel>(owner, "TLabel")
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TLabel::SetTransparent(bool value)
{
    setAutoFillBackground(!value);
}

void TLabel::ApplyCaption()
{
    setText(QString::fromStdString(StripAccelerators(m_caption)));
    if (AutoSize && !wordWrap())
        resize(sizeHint());
}

// ---- TCheckBox

TCheckBox::TCheckBox(TComponent* owner) : TControlImpl<QCheckBox>(owner, "TCheckBox")
{
    m_clickOnRelease = false;
    QObject::connect(this, &QCheckBox::clicked, [this] { Fire(OnClick, this); });
}

void TCheckBox::SetChecked(bool value)
{
    if (value == isChecked())
        return;
    setChecked(value);
    Fire(OnClick, this);
}

void TCheckBox::SetCheckedSilent(bool value)
{
    setChecked(value);
}

bool TCheckBox::MousePressed(QMouseEvent* e)
{
    const bool before = isChecked();
    TControl::MousePressed(e);
    // A handler that toggled the box on the press has done what the click would do.
    m_toggledInMouseDown = isChecked() != before;
    return !m_toggledInMouseDown;
}

bool TCheckBox::MouseReleased(QMouseEvent* e)
{
    const bool swallow = m_toggledInMouseDown && e->button() == Qt::LeftButton;
    m_toggledInMouseDown = false;
    TControl::MouseReleased(e);
    if (swallow) {
        setDown(false);
        return false;
    }
    return true;
}

void TCheckBox::ApplyCaption()
{
    setText(QString::fromStdString(m_caption));
}

// ---- TRadioButton

TRadioButton::TRadioButton(TComponent* owner) : TControlImpl<QRadioButton>(owner, "TRadioButton")
{
    m_clickOnRelease = false;
    QObject::connect(this, &QRadioButton::clicked, [this] { Fire(OnClick, this); });
}

void TRadioButton::SetChecked(bool value)
{
    if (value == isChecked())
        return;
    SetCheckedSilent(value);
    Fire(OnClick, this);
}

void TRadioButton::SetCheckedSilent(bool value)
{
    // Radio buttons of one parent exclude each other; unchecking the checked one needs the
    // exclusivity lifted for a moment.
    if (!value && isChecked()) {
        setAutoExclusive(false);
        setChecked(false);
        setAutoExclusive(true);
    } else {
        setChecked(value);
    }
}

void TRadioButton::ApplyCaption()
{
    setText(QString::fromStdString(m_caption));
}

// ---- TComboBox

class TComboBox::ItemList : public TStrings
{
public:
    explicit ItemList(QComboBox* box) : m_box(box) {}
    int Count() const override { return m_box->count(); }
    std::string Strings(int index) const override { return S(m_box->itemText(Checked(index))); }
    void Insert(int index, const std::string& text, std::intptr_t object) override
    {
        const int keep = m_box->currentIndex();
        m_box->insertItem(index, QString::fromStdString(text),
                          QVariant::fromValue<qlonglong>(object));
        // Inserting never selects an item by itself.
        m_box->setCurrentIndex(keep < 0 ? -1 : (index <= keep ? keep + 1 : keep));
    }
    void Delete(int index) override { m_box->removeItem(Checked(index)); }
    void Clear() override { m_box->clear(); }
    std::intptr_t Objects(int index) const override
    {
        return static_cast<std::intptr_t>(m_box->itemData(Checked(index)).toLongLong());
    }
    void SetObject(int index, std::intptr_t object) override
    {
        m_box->setItemData(Checked(index), QVariant::fromValue<qlonglong>(object));
    }
    void SetString(int index, const std::string& text) override
    {
        m_box->setItemText(Checked(index), QString::fromStdString(text));
    }

private:
    int Checked(int index) const
    {
        if (index < 0 || index >= m_box->count())
            throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
        return index;
    }
    QComboBox* m_box;
};

TComboBox::TComboBox(TComponent* owner)
    : TControlImpl<QComboBox>(owner, "TComboBox"), m_items(std::make_unique<ItemList>(this))
{
    setEditable(false);
    QObject::connect(this, qOverload<int>(&QComboBox::activated),
                     [this](int index) { UserSelect(index); });
}

TComboBox::~TComboBox() = default;

int TComboBox::ItemIndex() const
{
    const int i = currentIndex();
    return i >= 0 && i < count() ? i : -1;
}

void TComboBox::SetItemIndex(int index)
{
    setCurrentIndex(index >= 0 && index < count() ? index : -1);
    m_lastUserIndex = ItemIndex();
}

std::string TComboBox::Text() const
{
    return S(currentText());
}

void TComboBox::UserSelect(int index)
{
    if (index < 0 || index >= count())
        return;
    setCurrentIndex(index);
    // Choosing the item already chosen is no change.
    if (index == m_lastUserIndex)
        return;
    m_lastUserIndex = index;
    Fire(OnChange, this);
}

// ---- TListBox

class TListBox::ItemList : public TStrings
{
public:
    explicit ItemList(QListWidget* list) : m_list(list) {}
    int Count() const override { return m_list->count(); }
    std::string Strings(int index) const override { return S(Item(index)->text()); }
    void Insert(int index, const std::string& text, std::intptr_t object) override
    {
        if (index < 0 || index > m_list->count())
            throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
        auto* item = new QListWidgetItem(QString::fromStdString(text));
        item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(object));
        m_list->insertItem(index, item);
    }
    void Delete(int index) override { delete m_list->takeItem(CheckedIndex(index)); }
    void Clear() override { m_list->clear(); }
    std::intptr_t Objects(int index) const override
    {
        return static_cast<std::intptr_t>(Item(index)->data(Qt::UserRole).toLongLong());
    }
    void SetObject(int index, std::intptr_t object) override
    {
        Item(index)->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(object));
    }
    void SetString(int index, const std::string& text) override
    {
        Item(index)->setText(QString::fromStdString(text));
    }

private:
    int CheckedIndex(int index) const
    {
        if (index < 0 || index >= m_list->count())
            throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
        return index;
    }
    QListWidgetItem* Item(int index) const { return m_list->item(CheckedIndex(index)); }
    QListWidget* m_list;
};

TListBox::TListBox(TComponent* owner)
    : TControlImpl<QListWidget>(owner, "TListBox"), m_items(std::make_unique<ItemList>(this))
{
    setSelectionMode(QAbstractItemView::SingleSelection);
}

TListBox::~TListBox() = default;

int TListBox::ItemIndex() const
{
    const int i = currentRow();
    return i >= 0 && i < count() && item(i)->isSelected() ? i : -1;
}

void TListBox::SetItemIndex(int index)
{
    if (index >= 0 && index < count()) {
        setCurrentRow(index);
    } else {
        setCurrentRow(-1);
        clearSelection();
    }
}

bool TListBox::MouseDoubleClicked(QMouseEvent* e)
{
    // The first click has selected the item under the mouse before the double click arrives.
    return TControl::MouseDoubleClicked(e);
}

// ---- TMemo

// The lines are the paragraphs (blocks) of the memo's document, a text that ends in a line feed
// ending in an empty one; an empty memo has none (its document still holds one empty block).
// Counting, reading and appending go through the document and never through the whole text, so
// adding a line costs the same however much the memo holds: a fit adds a line per redraw and a
// script may print many thousands. No copy of the lines is kept beside the document, which the
// user can type into.
class TMemo::LineList : public TStrings
{
public:
    explicit LineList(QPlainTextEdit* edit) : m_edit(edit) {}
    int Count() const override
    {
        const QTextDocument* document = m_edit->document();
        return document->isEmpty() ? 0 : document->blockCount();
    }
    std::string Strings(int index) const override
    {
        CheckIndex(index, Count());
        // As the memo's plain text gives the line.
        QString line = m_edit->document()->findBlockByNumber(index).text();
        line.replace(QChar::Nbsp, u' ');
        line.replace(QChar::LineSeparator, u'\n');
        return S(line);
    }
    void Insert(int index, const std::string& text, std::intptr_t) override
    {
        const int count = Count();
        CheckIndex(index, count + 1);
        if (index == count) {
            m_edit->appendPlainText(
                QString::fromStdString(text)); // keeps the view at the end, as a log should
            return;
        }
        QTextCursor cursor(m_edit->document()->findBlockByNumber(index));
        cursor.beginEditBlock();
        cursor.insertText(QString::fromStdString(text));
        cursor.insertBlock();
        cursor.endEditBlock();
    }
    void Delete(int index) override
    {
        const int count = Count();
        CheckIndex(index, count);
        QTextDocument* document = m_edit->document();
        const QTextBlock block = document->findBlockByNumber(index);
        // The line with the line feed after it, the last line with the one before it.
        QTextCursor cursor(document);
        if (index + 1 < count) {
            cursor.setPosition(block.position());
            cursor.setPosition(block.next().position(), QTextCursor::KeepAnchor);
        } else {
            cursor.setPosition(index == 0 ? 0 : block.position() - 1);
            cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        }
        cursor.removeSelectedText();
    }
    void Clear() override { m_edit->clear(); }
    std::intptr_t Objects(int) const override { return 0; }
    void SetObject(int, std::intptr_t) override {}

private:
    static void CheckIndex(int index, int end)
    {
        if (index < 0 || index >= end)
            throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    }
    QPlainTextEdit* m_edit;
};

TMemo::TMemo(TComponent* owner, std::string className)
    : TControlImpl<QPlainTextEdit>(owner, std::move(className)),
      m_lines(std::make_unique<LineList>(this))
{
    SetWordWrap(true);
    SetScrollBars(ssNone);
    QObject::connect(this, &QPlainTextEdit::textChanged, [this] { Fire(OnChange, this); });
}

TMemo::~TMemo() = default;

void TMemo::SetScrollBars(TScrollStyle style)
{
    setHorizontalScrollBarPolicy(
        (style == ssHorizontal || style == ssBoth) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy((style == ssVertical || style == ssBoth) ? Qt::ScrollBarAlwaysOn
                                                                        : Qt::ScrollBarAsNeeded);
}

void TMemo::SetWordWrap(bool value)
{
    setLineWrapMode(value ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

std::string TMemo::Text() const
{
    return S(toPlainText());
}

void TMemo::SetText(const std::string& text)
{
    setPlainText(QString::fromStdString(text));
}

} // namespace tk
