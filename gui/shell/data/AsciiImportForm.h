#pragma once
// The dialog "ASCII File Properties": how many header lines a text table has, which character
// separates its columns and which quantity each column holds; a preview of the first data lines
// and the import of the file as a new data set.

#include "gui/shell/toolkit/Forms.h"
#include "gui/shell/toolkit/Grids.h"
#include "gui/shell/toolkit/StdCtrls.h"

#include "engine/model/DataSet.h"
#include "engine/numbers/CVector.h"

#include <functional>
#include <string>
#include <vector>

class TForm3 : public tk::TForm
{
public:
    explicit TForm3(tk::TComponent* owner);

    // Column types, by their position in the left list.
    enum ColumnType { kDummy = 0, kQz, kR0, kRp, kRm, kAsymmetry, kEnergy, kColumnTypes };

    tk::TEdit* Edit1;          // header lines to skip ("start reading at line")
    tk::TEdit* Edit2;          // the separator ("separation")
    tk::TCheckBox* CheckBox1;  // "Tab": TAB separates
    tk::TLabel* FileInfoLabel; // "Lines: " and the count
    tk::TListBox* ListBox1;    // the column types
    tk::TListBox* ListBox2;    // the chosen columns, field i of a line in entry i
    tk::TButton* AddButton;    // ">>"
    tk::TButton* DeleteButton;
    tk::TButton* UpButton;
    tk::TButton* DownButton;
    tk::TButton* OkButton;
    tk::TButton* CancelButton;
    tk::TButton* PreviewButton;
    tk::TStringGrid* StringGrid1; // the preview: a header row and three data lines

    // What an import gives the new data set, and where it goes.
    std::string FileName;
    CVector<CDataSet>* DataSets = nullptr;
    std::function<void()> OnImported;
    double Energy = 10.0;
    double Resolution = 0.0;
    double Multiplicator = 1.0;
    double Translator = 0.0;

    void FormShow(tk::TObject* Sender);
    void AddButtonClick(tk::TObject* Sender);
    void DeleteButtonClick(tk::TObject* Sender);
    void UpButtonClick(tk::TObject* Sender);
    void DownButtonClick(tk::TObject* Sender);
    void CheckBox1Click(tk::TObject* Sender);
    void PreviewButtonClick(tk::TObject* Sender);
    void OkButtonClick(tk::TObject* Sender);
    void CancelButtonClick(tk::TObject* Sender);

private:
    // The separator in use (kNoSeparator for an empty edit), after the warning for one that can
    // be part of a number.
    int Separator(const char* warning) const;
    // The column types of the right list; false after a message when qz is not chosen exactly
    // once or another quantity more than once.
    bool ChosenColumns(std::vector<int>& codes) const;
};
