// AddLayer and Remove Layer while a fit or an evolution runs: the worker's redraws put its own
// layer list back into the model, so a changed list would leave the fit variables pointing at
// other layers. The commands are refused with a message until the worker's end handler has run,
// and act as before once it has.

#include "tests/gui/shell/MainWindowFixture.h"
#include "tests/gui/shell/fit/FitRunSupport.h"

#include "gui/shell/fit/FitThreads.h"

#include <string>
#include <vector>

using namespace tk;
using namespace fitrun;

namespace
{

constexpr const char* kRefused = "Error: Stop the running fit or evolution first";

enum class Worker { None, Evolution, Simplex };
enum class Command { Add, Remove };

std::vector<std::string> LayerNames(const CVector<Schicht<double>>& layers)
{
    std::vector<std::string> names;
    for (int i = 0; i < layers.Count(); ++i)
        names.push_back(layers[i].layer_db.Str());
    return names;
}

// The layer indexes of the fit variables (kind 0 .. 5 address a layer).
std::vector<int> FittedLayers(const CVector<TFitVariable>& variables)
{
    std::vector<int> indexes;
    for (int i = 0; i < variables.Count(); ++i) {
        EXPECT_EQ(variables[i].kind, 0) << "fit variable " << i;
        indexes.push_back(variables[i].index);
    }
    return indexes;
}

const std::vector<std::string> kExampleLayers = {"Si", "Fe", "Al2O3", "vacuum"};

class LayerEditDuringFit : public MainWindowTest
{
protected:
    std::vector<std::string> Memo() const { return Items(form->DebugFrame->Memo1->Lines()); }
    size_t Redraws() const { return LinesStartingWith(Memo(), "iteration: ").size(); }

    // The example fit in the window with the worker running and its first redraw done.
    void Start(Worker worker)
    {
        form->WriteStateToGui(ExampleFilmFit());
        // The evolution saves no state.
        form->EvolutionFrame->Edit32->SetText("");
        if (worker == Worker::None)
            return;
        if (worker == Worker::Evolution) {
            // "Start" of the "Evolution" box shows only with "Evolution" chosen as the
            // algorithm: pressed through its handler.
            form->Button17Click(form->EvolutionFrame->Button17);
            ASSERT_NE(CurrentEvolutionThread, nullptr);
        } else {
            driver::Click(form->FitStartStopFrame->Button4);
            ASSERT_NE(CurrentFitThread, nullptr);
        }
        ASSERT_TRUE(WaitUntil([&] { return Redraws() >= 2; }));
    }
    // "Stop", and waiting until the worker's end handler has run.
    void Stop(Worker worker)
    {
        if (worker == Worker::Evolution) {
            form->Button26Click(form->EvolutionFrame->Button26);
            ASSERT_TRUE(WaitUntil([&] { return form->EvolutionFrame->Button17->Enabled(); }));
        } else if (worker == Worker::Simplex) {
            driver::Click(form->FitStartStopFrame->Button11);
            ASSERT_TRUE(WaitUntil([&] { return CurrentFitThread == nullptr; }));
        }
    }
    // The command on a row of the layer table, from its menu item, without serving the window's
    // events: a redraw the worker has queued does not run before the checks that follow.
    void Run(Command command, int row)
    {
        form->SchichtEingabe->SetRow(row);
        TMenuItem* item = command == Command::Add ? form->AddLayer1 : form->RemoveLayer1;
        ASSERT_TRUE(item->Enabled());
        item->Action()->trigger();
    }
};

TEST_F(LayerEditDuringFit, RefusedWithAMessageUntilTheWorkersEndThenActingAsBefore)
{
    struct Case {
        const char* name;
        Worker worker;
        Command command;
        // The table's rows: 1 the ambient ("air"), 4 the substrate ("bulk").
        int row;
        // What the command makes of the example's four layers and of the fit variable on the
        // iron layer (index 1).
        std::vector<std::string> layers;
        std::vector<int> fitted;
    };
    const std::vector<std::string> removedSubstrate = {"Fe", "Al2O3", "vacuum"};
    const std::vector<std::string> copiedSubstrate = {"Si", "Si", "Fe", "Al2O3", "vacuum"};
    const std::vector<std::string> removedIron = {"Si", "Al2O3", "vacuum"};
    const Case cases[] = {
        {"nothing running, Remove Layer on bulk (guard)",
         Worker::None,
         Command::Remove,
         4,
         removedSubstrate,
         {0}},
        {"nothing running, AddLayer on bulk (guard)",
         Worker::None,
         Command::Add,
         4,
         copiedSubstrate,
         {2}},
        {"nothing running, Remove Layer on Fe (guard)",
         Worker::None,
         Command::Remove,
         3,
         removedIron,
         {}},
        {"evolution, Remove Layer on bulk",
         Worker::Evolution,
         Command::Remove,
         4,
         removedSubstrate,
         {0}},
        {"evolution, AddLayer on bulk", Worker::Evolution, Command::Add, 4, copiedSubstrate, {2}},
        {"evolution, Remove Layer on Fe", Worker::Evolution, Command::Remove, 3, removedIron, {}},
        {"simplex, Remove Layer on bulk",
         Worker::Simplex,
         Command::Remove,
         4,
         removedSubstrate,
         {0}},
        {"simplex, AddLayer on bulk", Worker::Simplex, Command::Add, 4, copiedSubstrate, {2}},
        {"simplex, Remove Layer on Fe", Worker::Simplex, Command::Remove, 3, removedIron, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDownWindows();
        Build();
        Start(c.worker);
        if (HasFatalFailure())
            return;
        ASSERT_EQ(LayerNames(CurrentState.layers), kExampleLayers);
        if (c.worker != Worker::None) {
            Run(c.command, c.row);
            // Right after the command, before any redraw: the model and its table as they were.
            EXPECT_EQ(Messages(), std::vector<std::string>{kRefused});
            EXPECT_EQ(LayerNames(CurrentState.layers), kExampleLayers);
            EXPECT_EQ(FittedLayers(CurrentState.fitvariables), std::vector<int>{1});
            EXPECT_EQ(form->SchichtEingabe->RowCount(), 5);
            // What a save made now would write.
            CStateHandler during;
            ASSERT_TRUE(form->ReadStateFromGui(during, 1));
            EXPECT_EQ(LayerNames(during.layers), kExampleLayers);
            EXPECT_EQ(FittedLayers(during.fitvariables), std::vector<int>{1});

            Stop(c.worker);
            if (HasFatalFailure())
                return;
            // After the end handler the fit variable still names the iron layer, in the model
            // and in what a save reads from the window.
            EXPECT_EQ(LayerNames(CurrentState.layers), kExampleLayers);
            EXPECT_EQ(FittedLayers(CurrentState.fitvariables), std::vector<int>{1});
            CStateHandler read;
            ASSERT_TRUE(form->ReadStateFromGui(read, 1));
            EXPECT_EQ(LayerNames(read.layers), kExampleLayers);
            EXPECT_EQ(FittedLayers(read.fitvariables), std::vector<int>{1});
            dialogs->entries.clear();
        }
        // With nothing running the command acts, without a message.
        Run(c.command, c.row);
        EXPECT_TRUE(Messages().empty());
        EXPECT_EQ(LayerNames(CurrentState.layers), c.layers);
        EXPECT_EQ(FittedLayers(CurrentState.fitvariables), c.fitted);
        EXPECT_EQ(form->SchichtEingabe->RowCount(), static_cast<int>(c.layers.size()) + 1);
    }
}

} // namespace
