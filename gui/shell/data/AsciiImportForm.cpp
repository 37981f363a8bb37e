#include "gui/shell/data/AsciiImportForm.h"

#include "gui/shell/ControlFactory.h"
#include "gui/shell/data/AsciiLineReader.h"
#include "gui/shell/toolkit/Dialogs.h"
#include "gui/shell/toolkit/SysUtils.h"

#include <cctype>
#include <string>
#include <vector>

using namespace tk;

namespace
{

const char* const kColumnTypeTexts[TForm3::kColumnTypes] = {"dummy", "Qz (needed)", "R0",    "R+",
                                                            "R-",    "Asym ",       "energy"};

// The curve of a data set that a column type fills; nullptr for "dummy".
CVector<double>* Curve(CDataSet& set, int code)
{
    switch (code) {
    case TForm3::kQz:
        return &set.qz;
    case TForm3::kR0:
        return &set.R0;
    case TForm3::kRp:
        return &set.Rp;
    case TForm3::kRm:
        return &set.Rm;
    case TForm3::kAsymmetry:
        return &set.A;
    case TForm3::kEnergy:
        return &set.eng;
    default:
        return nullptr;
    }
}

// A number field of a data file. Instruments and programs write their files with a decimal
// point, so that form is read whatever the desktop's locale (as every file the program reads);
// a file written with the desktop's own separator (a decimal comma) still reads.
bool ReadDataNumber(const std::string& field, double& value)
{
    return TryStrToFloat(field, value, '.') || TryStrToFloat(field, value);
}

// The conversion error names the line (counted in the file), then the file and the line's text
// as it stands there (the field alone may have lost the characters that made it unreadable).
void ShowConversionError(long long lineNumber, const std::string& fileName, std::string line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    ShowMessage("Error converting line " + IntToStr(lineNumber) + "\n" + fileName + ": \"" + line +
                "\"");
}

bool IsBlank(const std::string& line)
{
    for (char c : line)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    return true;
}

// The next data line after the header: blank lines are passed over. `lineNumber` counts the
// file's lines from 1 and is the number of the line returned.
bool NextDataLine(AsciiLineReader& reader, std::string& line, long long& lineNumber)
{
    while (reader.ReadLine(line)) {
        ++lineNumber;
        if (!IsBlank(line))
            return true;
    }
    return false;
}

// Opens the file and passes over the header lines; false after a message. The header count is
// read first, so that a count that is no integer ends the work with the conversion's message.
bool OpenAtData(AsciiLineReader& reader, const std::string& fileName, const TEdit* headerEdit,
                long long& lineNumber)
{
    const int header = StrToInt(headerEdit->Text());
    if (!reader.Open(fileName)) {
        ShowMessage("Error: Cannot open File");
        return false;
    }
    reader.PassOverByteOrderMark();
    lineNumber = 0;
    std::string line;
    for (int i = 0; i < header && reader.ReadLine(line); ++i)
        ++lineNumber;
    return true;
}

// The fields of a data line. The first data line (`indent` still negative) says how many
// separators every line is indented by; a line indented by fewer cannot be told from one whose
// first cell is empty, so it is refused with the conversion error (false), as a cell that holds
// no number is.
bool SplitDataLine(const std::string& line, int separator, int& indent, long long lineNumber,
                   const std::string& fileName, std::vector<std::string>& fields)
{
    const int leading = LeadingSeparators(line, separator);
    if (indent < 0)
        indent = leading;
    if (leading < indent) {
        ShowConversionError(lineNumber, fileName, line);
        return false;
    }
    fields = SplitAsciiLine(line, separator, indent);
    return true;
}

} // namespace

TForm3::TForm3(TComponent* owner) : TForm(owner, "TForm3")
{
    SetName("Form3");
    SetCaption("ASCII File Properties");
    SetClientSize(520, 344);
    // Opened over the main window, whose place the user chose.
    Position = poMainFormCenter;

    place::Label(this, this, "start reading at line", 8, 12);
    Edit1 = place::Edit(this, this, "Edit1", 140, 8, 60, "0");
    place::Label(this, this, "separation", 8, 42);
    Edit2 = place::Edit(this, this, "Edit2", 140, 38, 30, "\\");
    CheckBox1 = place::CheckBox(this, this, "CheckBox1", "Tab", 184, 40, 60, true);
    // Ticked by default: the separator edit waits until "Tab" is unticked.
    Edit2->SetEnabled(false);
    FileInfoLabel = place::Label(this, this, "", 280, 12, "FileInfoLabel");

    ListBox1 = new TListBox(this);
    ListBox1->SetName("ListBox1");
    ListBox1->SetParent(this);
    ListBox1->SetBounds(8, 72, 150, 150);
    for (int code = 0; code < kColumnTypes; ++code)
        ListBox1->Items()->Add(kColumnTypeTexts[code], code);
    ListBox1->SetItemIndex(0);

    AddButton = place::Button(this, this, "AddButton", ">>", 166, 72, 70, 26);
    DeleteButton = place::Button(this, this, "DeleteButton", "Delete", 166, 104, 70, 26);
    UpButton = place::Button(this, this, "UpButton", "Up", 166, 136, 70, 26);
    DownButton = place::Button(this, this, "DownButton", "Down", 166, 168, 70, 26);

    ListBox2 = new TListBox(this);
    ListBox2->SetName("ListBox2");
    ListBox2->SetParent(this);
    ListBox2->SetBounds(244, 72, 150, 150);

    OkButton = place::Button(this, this, "OkButton", "Ok", 410, 72, 100, 26);
    CancelButton = place::Button(this, this, "CancelButton", "Cancel", 410, 104, 100, 26);
    PreviewButton = place::Button(this, this, "PreviewButton", "Preview", 410, 196, 100, 26);

    StringGrid1 = new TStringGrid(this);
    StringGrid1->SetName("StringGrid1");
    StringGrid1->SetParent(this);
    StringGrid1->SetBounds(8, 232, 504, 104);
    StringGrid1->SetRowCount(4);
    StringGrid1->SetColCount(1);
    StringGrid1->SetFixedCols(0);
    StringGrid1->SetFixedRows(1);

    OnShow = [this](TObject* s) { FormShow(s); };
    AddButton->OnClick = [this](TObject* s) { AddButtonClick(s); };
    DeleteButton->OnClick = [this](TObject* s) { DeleteButtonClick(s); };
    UpButton->OnClick = [this](TObject* s) { UpButtonClick(s); };
    DownButton->OnClick = [this](TObject* s) { DownButtonClick(s); };
    CheckBox1->OnClick = [this](TObject* s) { CheckBox1Click(s); };
    PreviewButton->OnClick = [this](TObject* s) { PreviewButtonClick(s); };
    OkButton->OnClick = [this](TObject* s) { OkButtonClick(s); };
    CancelButton->OnClick = [this](TObject* s) { CancelButtonClick(s); };
}

void TForm3::FormShow(TObject*)
{
    if (FileName.empty()) {
        FileInfoLabel->SetCaption("No file specified");
        return;
    }
    AsciiLineReader reader;
    if (!reader.Open(FileName)) {
        ShowMessage("Error: Cannot open File");
        return;
    }
    FileInfoLabel->SetCaption("Lines: " + IntToStr(reader.CountLines()));
}

void TForm3::AddButtonClick(TObject*)
{
    const int i = ListBox1->ItemIndex();
    if (i < 0)
        return;
    ListBox2->Items()->Add(ListBox1->Items()->Strings(i), ListBox1->Items()->Objects(i));
}

void TForm3::DeleteButtonClick(TObject*)
{
    const int i = ListBox2->ItemIndex();
    if (i >= 0)
        ListBox2->Items()->Delete(i);
}

void TForm3::UpButtonClick(TObject*)
{
    TStrings* items = ListBox2->Items();
    const int i = ListBox2->ItemIndex();
    if (i < 1)
        return;
    const std::string text = items->Strings(i);
    const auto code = items->Objects(i);
    items->Delete(i);
    items->Insert(i - 1, text, code);
    ListBox2->SetItemIndex(i - 1);
}

void TForm3::DownButtonClick(TObject*)
{
    TStrings* items = ListBox2->Items();
    const int i = ListBox2->ItemIndex();
    if (i < 0 || i + 1 >= items->Count())
        return;
    const std::string text = items->Strings(i);
    const auto code = items->Objects(i);
    items->Delete(i);
    items->Insert(i + 1, text, code);
    ListBox2->SetItemIndex(i + 1);
}

void TForm3::CheckBox1Click(TObject*)
{
    Edit2->SetEnabled(!CheckBox1->Checked());
}

void TForm3::CancelButtonClick(TObject*)
{
    Hide();
}

int TForm3::Separator(const char* warning) const
{
    int separator = kNoSeparator;
    if (CheckBox1->Checked()) {
        separator = '\t';
    } else {
        const std::string text = Edit2->Text();
        if (!text.empty())
            separator = static_cast<unsigned char>(text[0]);
    }
    if (separator != kNoSeparator && IsNumberCharacter(static_cast<char>(separator)))
        ShowMessage(warning);
    return separator;
}

bool TForm3::ChosenColumns(std::vector<int>& codes) const
{
    codes.clear();
    int count[kColumnTypes] = {};
    for (int i = 0; i < ListBox2->Items()->Count(); ++i) {
        const int code = static_cast<int>(ListBox2->Items()->Objects(i));
        codes.push_back(code);
        if (code >= 0 && code < kColumnTypes)
            ++count[code];
    }
    if (count[kQz] != 1) {
        ShowMessage("Error: Choose the column \"Qz (needed)\" exactly once");
        return false;
    }
    // Every other quantity fills one curve: a second column of it would make that curve longer
    // than qz.
    for (int code = kR0; code < kColumnTypes; ++code)
        if (count[code] > 1) {
            std::string name = kColumnTypeTexts[code];
            while (!name.empty() && name.back() == ' ')
                name.pop_back();
            ShowMessage("Error: The column \"" + name + "\" is chosen more than once");
            return false;
        }
    return true;
}

void TForm3::PreviewButtonClick(TObject*)
{
    std::vector<int> codes;
    if (!ChosenColumns(codes))
        return;
    const int columns = static_cast<int>(codes.size());
    StringGrid1->SetColCount(columns);
    for (int i = 0; i < columns; ++i) {
        StringGrid1->SetCells(i, 0, ListBox2->Items()->Strings(i));
        StringGrid1->SetColWidths(i, 100);
        for (int row = 1; row < StringGrid1->RowCount(); ++row)
            StringGrid1->SetCells(i, row, "");
    }
    const int separator =
        Separator("Error: The seperation sign can be a part of a number. If possible, choose "
                  "another sign");

    AsciiLineReader reader;
    long long lineNumber = 0;
    if (!OpenAtData(reader, FileName, Edit1, lineNumber))
        return;
    std::string line;
    std::vector<std::string> fields;
    int indent = -1;
    // The first three data lines; a shorter file shows what it has.
    for (int row = 1; row <= 3 && NextDataLine(reader, line, lineNumber); ++row) {
        if (!SplitDataLine(line, separator, indent, lineNumber, FileName, fields))
            return;
        if (static_cast<int>(fields.size()) < columns) {
            ShowMessage("Error: Not enough information in line " + IntToStr(lineNumber));
            return;
        }
        for (int i = 0; i < columns; ++i) {
            if (codes[i] == kDummy) {
                StringGrid1->SetCells(i, row, fields[i]);
                continue;
            }
            double value = 0.0;
            if (!ReadDataNumber(fields[i], value)) {
                ShowConversionError(lineNumber, FileName, line);
                return;
            }
            StringGrid1->SetCells(i, row, FloatToStr(value));
        }
    }
}

void TForm3::OkButtonClick(TObject*)
{
    std::vector<int> codes;
    if (!ChosenColumns(codes))
        return;
    const int columns = static_cast<int>(codes.size());
    const int separator =
        Separator("The separation sign can be a part of a number. If possible, choose another");

    AsciiLineReader reader;
    long long lineNumber = 0;
    if (!OpenAtData(reader, FileName, Edit1, lineNumber))
        return;
    // Every line after the header is a data line, the last one too, whether or not a line feed
    // ends it; nothing is added unless every line reads.
    CDataSet set;
    std::string line;
    std::vector<std::string> fields;
    int indent = -1;
    while (NextDataLine(reader, line, lineNumber)) {
        if (!SplitDataLine(line, separator, indent, lineNumber, FileName, fields))
            return;
        if (static_cast<int>(fields.size()) < columns) {
            ShowMessage("Error: Too less information in line " + IntToStr(lineNumber));
            return;
        }
        for (int i = 0; i < columns; ++i) {
            CVector<double>* curve = Curve(set, codes[i]);
            if (!curve)
                continue;
            double value = 0.0;
            if (!ReadDataNumber(fields[i], value)) {
                ShowConversionError(lineNumber, FileName, line);
                return;
            }
            curve->Add(value);
        }
    }
    reader.Close();

    set.file = CString(std::string_view(FileName));
    set.title = CString(std::string_view(ExtractFileName(FileName)));
    set.energy = Energy;
    set.resolution = Resolution;
    set.multiplicator = Multiplicator;
    set.translator = Translator;
    if (DataSets)
        DataSets->Add(set);
    Hide();
    if (OnImported)
        OnImported();
}
