#pragma once
// The main window TForm1: the layer table, the chart, the tabs of settings boxes, the menus and
// the calculation buttons. The frames of the tabs are in FitFrames.h, ExperimentFrames.h and
// SampleFrames.h; the box container in BoxFrames.h.

#include "gui/shell/toolkit/Dialogs.h"
#include "gui/shell/toolkit/ExtCtrls.h"
#include "gui/shell/toolkit/Forms.h"
#include "gui/shell/toolkit/Grids.h"
#include "gui/shell/toolkit/Menus.h"
#include "gui/shell/toolkit/StdCtrls.h"
#include "gui/shell/window/BoxFrames.h"
#include "gui/shell/window/ExperimentFrames.h"
#include "gui/shell/window/FitFrames.h"
#include "gui/shell/window/SampleFrames.h"

#include "engine/model/CalculationSettings.h"
#include "engine/model/StateHandler.h"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

class TDrawThread;
class TMyThread;
class TEvolutionThread;

class TForm1 : public tk::TForm
{
public:
    explicit TForm1(tk::TComponent* owner);
    ~TForm1() override;

    // ---- controls of the window
    tk::TStringGrid* SchichtEingabe;
    tk::TScrollBar* ScrollBar2;
    tk::TPageControl* Ref;
    tk::TTabSheet* ExperimentSheet;
    tk::TTabSheet* SampleSheet;
    tk::TTabSheet* FitSheet;
    tk::TButton* Button14;        // "Hold"
    tk::TButton* Button15;        // "Clear"
    tk::TButton* Button27;        // "Scale"
    tk::TButton* Button3;         // "Reflectivity"
    tk::TButton* Button24;        // "Energy Scan"
    tk::TRadioGroup* RadioGroup1; // "Mode" of the calculation buttons

    tk::TMainMenu* MainMenu1;
    tk::TMenuItem* LadeProgrammzustand1;     // "Open state"
    tk::TMenuItem* SpeicherProgrammzustand1; // "Save state As"
    tk::TMenuItem* Savestate1;               // "Save state"
    tk::TMenuItem* LadeASCII1;               // "Load Dataset"
    tk::TMenuItem* SpeichereDiagramm1;       // "Save diagram data"
    tk::TMenuItem* Beenden1;                 // "Exit"
    tk::TMenuItem* EasyReflectivity1;        // "Material Mode"
    tk::TMenuItem* AdvancedReflectivity1;    // "Element Mode"
    tk::TMenuItem* OpenScriptWindow1;        // "Open Script Window"
    tk::TMenuItem* ExecuteScript1;           // "Execute Script"
    tk::TMenuItem* AddLayer1;                // "AddLayer"
    tk::TMenuItem* RemoveLayer1;             // "Remove Layer"
    tk::TMenuItem* Showlayersandelectricfield1;
    tk::TMenuItem* License1;
    tk::TMenuItem* About1;
    // The file name of "Save diagram data" ("Text table|*.txt|All files|*.*").
    tk::TSaveDialog* SaveDialog2 = nullptr;

    // ---- the box containers of the three tabs and the frames in their boxes
    TFrame4* FitContainer = nullptr;
    TFrame4* ExperimentContainer = nullptr;
    TFrame4* SampleContainer = nullptr;

    TFrame7* FitTypeFrame = nullptr;                   // "What to Fit"
    TFrame2* FitParametersFrame = nullptr;             // "Additional Fit Parameters"
    TFrame16* FitRangeFrame = nullptr;                 // "Fitting window"
    TTFitAllgorithmFrame* FitAlgorithmFrame = nullptr; // "Algorithm"
    TFrame12* FitVariablesFrame = nullptr;             // "Parameters"
    TFrame19* FitStartStopFrame = nullptr;             // "Start / Stop"
    TFrame3* EvolutionFrame = nullptr;                 // "Evolution"
    TFrame15* EnergyFrame = nullptr;                   // "Const. Energy Settings"
    TFrame13* EScanFrame = nullptr;                    // "Energy Scan Settings (Const qz.)"
    TMapFrame2* MapFrame = nullptr;                    // "Map Calculations"
    TFrame17* SimulationFrame = nullptr;               // "Simulation Parameters"
    TFrame5* PolarizationFrame = nullptr;              // "Polarization"
    TFrame14* SettingsFrame = nullptr;                 // "Miscellaneous Settings"
    TFrame20* DebugFrame = nullptr;                    // "Debug Window"
    TFrame9* DatasetFrame = nullptr;                   // "Dataset"
    TFrame6* SegmentationFrame = nullptr;              // "Adaptive Layer Segmentation"
    TFrame21* OpticalConstantsFrame = nullptr;         // "Optical Constants Database"
    TFrame11* MagnetizationDirectionFrame = nullptr;   // "Magnetization Direction"
    TFrame8* MagnetizationProfileFrame = nullptr;      // "Magnetization profile"

    // The four check boxes and three lists hosted in the gauss table.
    tk::TCheckBox* GaussFitCheckbox[4] = {};
    tk::TComboBox* GaussFitComboBox[3] = {};
    tk::TPopupMenu* FitVariablesPopup = nullptr;
    tk::TPopupMenu* LayerPopupMenu = nullptr;

    // ---- creation and layout
    void FormCreate(tk::TObject* Sender);
    void BuildMainWindow();
    void FormResize(tk::TObject* Sender);

    // ---- the window's own commands (MainWindowCommands.cpp)
    // Which boxes of the "Fit" tab show: "Evolution" for the evolutionary fit, otherwise
    // "Algorithm" and "Start / Stop".
    void RadioGroup1Click(tk::TObject* Sender);
    void Beenden1Click(tk::TObject* Sender);
    void EasyReflectivity1Click(tk::TObject* Sender);
    void AdvancedReflectivity1Click(tk::TObject* Sender);
    // Sets the mode (0 material, 1 element), both menu ticks, the layer popup and the table;
    // reads nothing from the table.
    void SetModeAndShow(int mode);
    void License1Click(tk::TObject* Sender);
    void About1Click(tk::TObject* Sender);

    // ---- the commands that act on the chart alone (ChartCommands.cpp): "Hold", "Clear",
    // "Scale", File > "Save diagram data"
    void Button14Click(tk::TObject* Sender);
    void Button15Click(tk::TObject* Sender);
    void Button27Click(tk::TObject* Sender);
    void SpeichereDiagramm1Click(tk::TObject* Sender);

    // ---- the window and a state
    // Builds `state` (a new state) from the controls and the working model; report 1 shows the
    // first error and gives false, report 0 passes over errors quietly (but for the
    // polarisation and map groups) and gives false only when the layer table cannot be read.
    bool ReadStateFromGui(CStateHandler& state, int report);
    // Shows a whole state: its model becomes the working model, its settings the controls'.
    void WriteStateToGui(const CStateHandler& state);
    void ShowPolarisation(const CPolarization& polarization);

    // ---- state files: true when the file was read (written); messages otherwise
    bool LoadStateFile(const std::string& fileName);
    bool SaveStateFile(const std::string& fileName);
    void LadeProgrammzustand1Click(tk::TObject* Sender);
    void SpeicherProgrammzustand1Click(tk::TObject* Sender);
    void Savestate1Click(tk::TObject* Sender);
    // "Save state As" and "Save state": true when the file was written.
    bool SaveStateAs();
    bool SaveState();
    // Before the window's state is given up (closing, another state opened): true when it may
    // go, because it is the one last opened or saved, or the user saved it or discarded it;
    // false when the user cancelled or the save did not write the file.
    bool StateMayBeLeft(const std::string& question);
    // The same before the window closes ("Exit", the close button).
    bool StateMayBeClosed();

    // ---- the layer table
    void ShowLayerTable(const CVector<Schicht<double>>& layers);
    // Column widths of the layer table: the window's share, widened to what the cells show.
    void FitLayerTableColumns();
    // Reads the table back into the working model; false after a message naming the line.
    bool ReadLayerTable();
    void BuildLayerPopupMenu();
    void SchichtEingabeDrawCell(tk::TObject* Sender, int ACol, int ARow, tk::TRect Rect,
                                tk::TGridDrawState State);
    void SchichtEingabeKeyUp(tk::TObject* Sender, tk::WORD& Key, tk::TShiftState Shift);
    void SchichtEingabeSelectCell(tk::TObject* Sender, int ACol, int ARow, bool& CanSelect);
    void SchichtEingabeDblClick(tk::TObject* Sender);
    void SchichtEingabeExit(tk::TObject* Sender);
    void ScrollBar2Change(tk::TObject* Sender);
    void AddLayer1Click(tk::TObject* Sender);
    void RemoveLayer1Click(tk::TObject* Sender);
    void Button13Click(tk::TObject* Sender);
    void FitSelectedCellsClick(tk::TObject* Sender);
    void UnfitSelectedCellsClick(tk::TObject* Sender);
    void GetOpticalConstantsFromDatabaseClick(tk::TObject* Sender);
    // The number in the selected cell when it was selected: the slider's position 250.
    double SliderBaseValue = 0.0;

    // ---- calculation checks shared by the calculation, fit and evolution commands
    // (CalculationChecks.cpp)
    // The data sets a fit of `state` would compare: every set whose fit flag (`active`) is set
    // must hold qz points and, each as long as qz, every curve its fit type compares (0 R0,
    // 1 A, 2 Rp and Rm, 3 eng and R0, 4 Rp, Rm and eng); the fit type (`fitasymmetry`) must be
    // 0 to 4 and at least one set flagged. False after the message of the first failure.
    bool CheckFitDataSets(const CStateHandler& state);
    // "Chi²": the chi-square of the window's model after a short simplex fit (1000 steps) on the
    // GUI's own fit object, written to the debug memo as "Error: " and the value.
    void Button22Click(tk::TObject* Sender);

    // ---- the calculation commands (CalculationCommands.cpp, MapCommands.cpp)
    // "Reflectivity" and "Energy Scan" by the "Mode" group: Monochromatic, Dichroic, Asymmetry,
    // Sensitivity. Each makes its button the window's default, computes through the engine
    // library and draws the result, or shows the engine's error.
    void Button3Click(tk::TObject* Sender);
    void Button24Click(tk::TObject* Sender);
    // "Calculate && Save" of "Map Calculations": the reflectivity over the energy-by-qz grid,
    // written to "map.txt" in the working directory.
    void CalculateMapClick(tk::TObject* Sender);
    // Hands the window's state to the engine's page server (started on first use).
    void StartWebserverClick(tk::TObject* Sender);

    // ---- the commands of the tables, the data-set list, the script window and the views:
    // the fit-variable table and script parameters (FitVariableTable.cpp), the magnetisation-
    // profile table (GaussTable.cpp, its cells drawn in MainWindowBuilder.cpp), the spectra
    // (SpectrumPlots.cpp), the data-set list (DatasetList.cpp), the ASCII import
    // (AsciiImportCommand.cpp), the script window (ScriptWindowCommands.cpp), the layer and
    // field window (MainWindowCommands.cpp), the element group and the optical-constant cache
    // (ElementCommands.cpp), the profiles (ProfilePlots.cpp), the fits (FitCommands.cpp) and
    // the evolution (EvolutionCommands.cpp).
    void ReadFitVariableTable();
    void ShowFitVariableTable();
    void AddFitVariable(int kind, int index);
    void RemoveFitVariable(int kind, int index);
    void ShowScriptParameters();
    void ShowGaussTable();
    bool ReadGaussTable();
    void ShowDeltaBetaSpectrumClick(tk::TObject* Sender);
    void ShowDeltamBetamSpectrumClick(tk::TObject* Sender);
    void ShowDatasetList();
    void DataListClick(tk::TObject* Sender);
    void Button20Click(tk::TObject* Sender);
    void Button21Click(tk::TObject* Sender);
    void ToggleDataSetFitClick(tk::TObject* Sender);
    void UseMeasurementRangeClick(tk::TObject* Sender);
    void DataListEditorValidate(tk::TObject* Sender, int ACol, int ARow, const std::string& KeyName,
                                const std::string& KeyValue);
    void LadeASCII1Click(tk::TObject* Sender);
    void OpenScriptWindow1Click(tk::TObject* Sender);
    void Button28Click(tk::TObject* Sender);
    void ComboBox1Change(tk::TObject* Sender);
    void Showlayersandelectricfield1Click(tk::TObject* Sender);
    void NextElementClick(tk::TObject* Sender);
    void PreviousElementClick(tk::TObject* Sender);
    void MaterialToElementsClick(tk::TObject* Sender);
    void DeleteOpticalConstantsCacheClick(tk::TObject* Sender);
    // The layer popup's "Properties": the materials window on the layer of the selected row.
    void LayerPropertiesClick(tk::TObject* Sender);
    void ShowDensityProfilesClick(tk::TObject* Sender);
    void ShowScatteringFactorsClick(tk::TObject* Sender);
    void ShowProfileClick(tk::TObject* Sender);
    void Button10Click(tk::TObject* Sender);
    void Button17Click(tk::TObject* Sender);
    void Button26Click(tk::TObject* Sender);
    void Button7Click(tk::TObject* Sender);
    void Button8Click(tk::TObject* Sender);
    void Button9Click(tk::TObject* Sender);
    void StartFitClick(tk::TObject* Sender);
    void Button11Click(tk::TObject* Sender);
    void AddScriptParameterClick(tk::TObject* Sender);
    void DeleteScriptParameterClick(tk::TObject* Sender);
    void FitResolutionCheckClick(tk::TObject* Sender);
    void FitMultiplicatorCheckClick(tk::TObject* Sender);
    void FitQzMovementCheckClick(tk::TObject* Sender);
    void TransferValuesToLayerTableClick(tk::TObject* Sender);
    void TransferValuesFromLayerTableClick(tk::TObject* Sender);
    void GaussEingabeDrawCell(tk::TObject* Sender, int ACol, int ARow, tk::TRect Rect,
                              tk::TGridDrawState State);
    void GaussFitCheckboxMouseDown(int box, tk::TObject* Sender, tk::TMouseButton Button,
                                   tk::TShiftState Shift, int X, int Y);

    // ---- fits and evolutions in worker threads (FitCommands.cpp, EvolutionCommands.cpp); the
    // threads are in FitThreads.h
    // (Their "Start" and "Stop": StartFitClick, Button11Click, Button17Click, Button26Click.)
    // The fit worker's end: shows the fit's last state and its standard deviations and takes
    // the fitted variables into the model.
    void OnThreadTerminate(tk::TObject* Sender);
    // The evolution worker's end: shows the best individual and saves the best states.
    void SaveEvolutionBest(tk::TObject* Sender);
    // The redraw of a hand-over, on the window thread: the model tables, the data-set
    // corrections, a line in the debug memo and the diagram.
    void RedrawProgress(TDrawThread& drawThread);
    // "Draw" of the "Evolution" box.
    void RadioGroup8Click(tk::TObject* Sender);
    // Before another state is opened and before the window closes: stops a running fit and a
    // running evolution as their "Stop" buttons do, waits until each has ended and runs its end
    // handler; the fit's values are then in the window, the evolution's best states saved, both
    // "Start"s enabled.
    void StopWorkersAndRunTheirEnds();
    // The window going (the application's shutdown, the window's destruction): asks the workers
    // still running to end, waits out their running step and frees every worker and draw thread;
    // no end handler runs.
    void ReleaseWorkerThreads();
    // The "Draw" choice as the evolution worker reads it (1: the fitness histories).
    std::atomic<int> EvolutionDrawIndex{0};

    // ---- the magnetisation-profile table (GaussTable.cpp) and the fit-variable table with the
    // script parameters (FitVariableTable.cpp)
    // "use spline": the table switches between the gauss and the spline form.
    void CheckBox13Click(tk::TObject* Sender);
    void GaussFitCheckbox1MouseDown(tk::TObject* Sender, tk::TMouseButton Button,
                                    tk::TShiftState Shift, int X, int Y);
    void GaussFitCheckbox2MouseDown(tk::TObject* Sender, tk::TMouseButton Button,
                                    tk::TShiftState Shift, int X, int Y);
    void GaussFitCheckbox3MouseDown(tk::TObject* Sender, tk::TMouseButton Button,
                                    tk::TShiftState Shift, int X, int Y);
    void GaussFitCheckbox4MouseDown(tk::TObject* Sender, tk::TMouseButton Button,
                                    tk::TShiftState Shift, int X, int Y);
    // The position of the working model's fit variable for (kind, index), an element layer's
    // of the current element; -1 for none.
    int FindFitVariable(int kind, int index) const;

private:
    // Ended fit workers, freed at the next start or when the window closes.
    std::vector<TMyThread*> m_endedFitThreads;
    bool m_releasingWorkers = false;
    // From a successful evolution start until its end handler has run.
    bool m_evolutionRunning = false;
    // A fit or an evolution from its start until its end handler has run: the worker's redraws
    // put its own layer list into the model until then.
    bool FitOrEvolutionRunning() const;
    // A worker's draw thread with its own event, or null after "CreateDrawEvent error: ".
    TDrawThread* CreateDrawThread();

    // "<<" (-1) and ">>" (+1) of the element group.
    void PageElement(int step);
    ElementLayerSystem* CurrentElementSystem() const;
    bool ElementMode() const;
    // Re-runs the command whose button is the window's default ("Energy Scan" only for the
    // slider).
    void RunDefaultCommand(bool energyScanToo);
    bool IsThicknessOfAmbientOrSubstrate(int col, int row) const;
    int LayerOfRow(int row) const;
    // AddLayer and Remove Layer while a fit or an evolution runs: the message, and true.
    bool RefuseLayerChangeWhileFitting();
    template <class Visit> void ForEachFitCell(Visit visit);
    // Sets the caption, the state-file name, the working directory and the memo line for a
    // file opened or saved.
    void NameStateFile(const std::string& fileName);
    // The table shows the slices of "To layer list", not the model.
    bool m_showingSlices = false;
    // A failed reading of the layer table names its line in a message box every time, or, for
    // the reading a cell choice makes, only when the unreadable cell is not the one the last
    // message named: a user going from cell to cell towards the bad one sees its message once.
    enum class LayerTableReport { Always, OncePerCell };
    bool ReadLayerTable(LayerTableReport report);
    // The cell (column, row and text) the last message of a failed reading named; column -1
    // after a successful reading or a new display.
    struct UnreadableCell {
        int col = -1;
        int row = -1;
        std::string text;
        bool operator==(const UnreadableCell&) const = default;
    };
    UnreadableCell m_reportedUnreadableCell;
    // The state file the window would write, read without any message; false when a value of the
    // window cannot be read.
    bool WindowStateText(std::string& text);
    // The window's state as last opened or saved becomes the one that needs no saving.
    void RecordSavedState();
    // The state-file text of the state last opened or saved (at start-up the start state);
    // none when that state could not be read, so that any state counts as changed.
    std::optional<std::string> m_savedStateText;
    // The energy box as WriteStateToGui filled it: its text, the unit it was shown in (the
    // choice of the energy frame's unit group) and the state's wavelength, which the box gives
    // back while it shows that text in that unit.
    struct ShownWavelength {
        std::string text;
        int unit = -1;
        double lambda = 0.0;
    };
    ShownWavelength m_shownWavelength;

    // ---- ReadStateFromGui's phases, in its order (StateTransfer.cpp). Those that take
    // `reporting` (ReadStateFromGui's report 1) give false where the reading stops.
    bool ReadEnergyFromGui(CStateHandler& state, bool reporting);
    bool ReadCalculationSettingsFromGui(CStateHandler& state, bool reporting);
    bool ReadMagnetisationFromGui(CStateHandler& state, bool reporting);
    bool ReadMapAndAveragingFromGui(CStateHandler& state, bool reporting);
    bool ReadEvolutionFromGui(CStateHandler& state, bool reporting);
    bool ReadModelFromTables(CStateHandler& state);
    void ReadChoicesFromGui(CStateHandler& state);
    void ReadScriptsFromGui(CStateHandler& state);

    void CreateControls();
    void CreateMenu();
    void BindEvents();
    void FillLayerTableStart();
    void SetUpGaussTable();

    // ---- the magnetisation-profile and fit-variable tables
    // The current magnetisation function's index; a negative one counts as 0.
    int CurrentGaussIndex() const;
    // Appends the default function when the current index names none (and makes it current).
    void EnsureCurrentGaussFunction();
    // Whether the gauss table shows the spline form (the form its cells are read in).
    bool m_gaussShowsSpline = false;
    void FollowFitCheckBox(tk::TCheckBox* box, int kind);

    // ---- the data-set list and editor (DatasetList.cpp)
    // The data set the editor shows, remembered by DataListClick: the editor's edits go there.
    int DataListEditorSet = -1;
    // Fills the editor with a data set's values; an index naming no set changes nothing.
    void ShowDataSetInEditor(int index);
};

// ---- calculation checks shared by the calculation, fit and evolution commands
// (CalculationChecks.cpp)

// The texts shown for the engine's result codes (CalcResult), ended by a row with code 0. Code 1
// is success and has no row.
struct EngineErrorRow {
    int code;
    const char* text;
};
extern const EngineErrorRow EngineErrorTable[];

// Shows the text of a result code in a message box; a failure code without a row shows the
// text of code 5, "Error: Unknown Error". When `reason` is not empty it follows the code's text
// on a line of its own. Success (1) shows nothing.
void ShowEngineError(int code, const std::string& reason = {});
// The text ShowEngineError shows.
std::string EngineErrorText(int code, const std::string& reason = {});

// The reason a calculation that returned `code` shows after the code's text: for a script
// failure (3 or 4) the interpreter's message, found by running the script once more on `before`,
// the state the calculation started from, as the calculation ran it (at the state's energy and,
// with `energies`, at each point's energy); the message also goes to the script window's memo as
// "Error: " and the message. Empty for every other code.
std::string ScriptFailureReason(int code, const CStateHandler& before,
                                const CVector<double>* energies = nullptr);
// ScriptFailureReason for a fit's calculation that returned `code`, on `fitState`, the fit's
// state as it was calculated: for an energy-scan fit at the state's energy and at each point of
// its active data sets in turn, for the other fit types at the state's energy.
std::string FitScriptFailureReason(int code, const CStateHandler& fitState);

// The reason a calculation of `points` that returned 5 shows after the code's text: the setting
// of `state` (the state after the calculation) that cannot give a curve, else the first point
// whose reflectivity is not a finite number, found by calculating again from `before`.
std::string CalculationProblem(const CStateHandler& state, const CStateHandler& before,
                               const CDataSet& points, CalculationKind kind, bool dichroic);

// Whether a fit of `state` can start, judged once before its first step: some measured point of
// the compared data sets (every active one, or with `dataset` >= 0 that set alone, as the
// evolution compares it) is compared, and the chi-square at the start values, computed as the
// fit's first step computes it, is finite. False after a message box with the reason: why no
// point is compared, or for a chi-square that is not finite the failed calculation's code text
// and reason (a script's interpreter message, a setting that gives no curve) and the value.
// `fitName` names what does not start ("fit", "evolution").
bool CheckFitStart(const CStateHandler& state, int dataset, const std::string& fitName);

// Loads the optical-constant tables of every layer (material mode) or element (element mode)
// of `state` into its material cache, keeps that cache as the window's, and sets the optical
// constants at the state's energy. False after the message of the first problem: a table
// missing (its second line names the first table missing and the folder searched), a magnetic
// (.m) table missing while a magnetisation is on, or the energy outside the tables.
bool CheckMaterialFiles(CStateHandler& state);
// What the state's tables leave out of a calculation at `energies` (eV) without failing it (a
// magnetic table that does not reach an energy, a .e tensor whose magnetic part the algorithm
// does not use), in one message box for the command; `what` counts the energies. Nothing when
// the tables leave nothing out.
void ShowTableUseWarnings(const CStateHandler& state, const std::vector<double>& energies,
                          const char* what = "points");
