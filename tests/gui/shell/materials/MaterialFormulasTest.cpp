/*
 * Tests how each layer's chemical formula and mass density become molar densities per element.
 * SplitMaterialFormula turns one formula into (symbol, count) tokens, MergeLayerElements adds one
 * layer's tokens into the element systems, and ParseMaterialFormulas rebuilds state.elementsystems
 * for the whole stack; on a failure it shows a message and leaves the state as it was. The
 * expected numbers are formed from the atomic weights below and, as a cross-check, from xraylib's
 * own compound parser. A last test checks that fit variables tied to element systems follow their
 * element by symbol when the systems change.
 */
#include "gui/shell/materials/MaterialFormulas.h"
#include "gui/shell/toolkit/Dialogs.h"

#include <gtest/gtest.h>
#include <xraylib.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

// Standard atomic weights (g/mol) the expectations are formed from.
constexpr double kFe = 55.845, kO = 15.9994, kSi = 28.0855, kC = 12.0107, kH = 1.00794;

struct LayerSpec {
    const char* formula;
    double density; // g/cm^3
};

// A stack from the substrate (first) to the ambient (last) with distinct geometry per layer.
CStateHandler Stack(std::initializer_list<LayerSpec> specs)
{
    // Layer i gets d = 10(i + 1), sigma = 1.5 + i and z = 100i, so layer 2 has 30, 3.5 and 200. A
    // system that copied another layer's geometry would fail the checks.
    CStateHandler state;
    int i = 0;
    for (const LayerSpec& spec : specs) {
        Schicht<double> layer;
        layer.layer_material = CString(spec.formula);
        layer.layer_density = spec.density;
        layer.d = 10.0 * (i + 1);
        layer.sigma = 1.5 + i;
        layer.z = 100.0 * i;
        state.layers.Add(layer);
        ++i;
    }
    return state;
}

// Each token is (symbol, el_density). After a split, el_density holds the count from the formula,
// so "Fe2O3" gives ("Fe", 2), ("O", 3).
std::vector<std::pair<std::string, double>> Tokens(const CVector<ElementLayer<double>>& elements)
{
    std::vector<std::pair<std::string, double>> tokens;
    for (int k = 0; k < elements.Count(); ++k)
        tokens.emplace_back(elements[k].element.Str(), elements[k].el_density);
    return tokens;
}

// Finds a system by its symbol, so the tests that use it do not depend on the order of the
// systems. Returns null when no system has that symbol.
const ElementLayerSystem* System(const CStateHandler& state, const std::string& symbol)
{
    for (int j = 0; j < state.elementsystems.Count(); ++j)
        if (state.elementsystems[j].element.Str() == symbol)
            return &state.elementsystems[j];
    return nullptr;
}

class MaterialFormulas : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The recording service lets the tests read the messages ParseMaterialFormulas shows.
        // TearDown puts the previous service back.
        dialogs = std::make_shared<tk::RecordingDialogService>();
        previous = tk::SetDialogService(dialogs);
    }
    void TearDown() override { tk::SetDialogService(previous); }
    std::vector<std::string> Messages() const
    {
        return dialogs->Texts(tk::RecordingDialogService::Kind::Message);
    }

    std::shared_ptr<tk::RecordingDialogService> dialogs;
    std::shared_ptr<tk::DialogService> previous;
};

TEST(SplitMaterialFormula, TokensAndErrors)
{
    using Tok = std::vector<std::pair<std::string, double>>;
    struct Case {
        const char* formula;
        FormulaSyntax syntax;
        Tok tokens; // for valid formulas
    };
    // Syntax alone is checked here: "Xx2" is valid although no element Xx exists. Counts take one
    // to three digits, leading zeros are allowed ("Fe007" gives 7), and an all-zero count is
    // ZeroCount. An empty formula is valid with no tokens. A repeated symbol stays a separate
    // token ("CH3COOH" gives six), and only a merge adds the counts.
    const Case cases[] = {
        {"Fe2O3", FormulaSyntax::Valid, {{"Fe", 2}, {"O", 3}}},
        {"SiO2", FormulaSyntax::Valid, {{"Si", 1}, {"O", 2}}},
        {"H2O", FormulaSyntax::Valid, {{"H", 2}, {"O", 1}}},
        {"C60", FormulaSyntax::Valid, {{"C", 60}}},
        {"CH3COOH",
         FormulaSyntax::Valid,
         {{"C", 1}, {"H", 3}, {"C", 1}, {"O", 1}, {"O", 1}, {"H", 1}}},
        {"Xx2", FormulaSyntax::Valid, {{"Xx", 2}}},
        {"Fe999", FormulaSyntax::Valid, {{"Fe", 999}}},
        {"Fe007", FormulaSyntax::Valid, {{"Fe", 7}}},
        {"", FormulaSyntax::Valid, {}},
        {"Fe0", FormulaSyntax::ZeroCount, {}},
        {"Fe000", FormulaSyntax::ZeroCount, {}},
        {"fe", FormulaSyntax::BadCharacter, {}},
        {"Fe 2", FormulaSyntax::BadCharacter, {}},
        {"Fe0.5", FormulaSyntax::ZeroCount, {}}, // the count 0 comes before the point
        {"Fe2.5", FormulaSyntax::BadCharacter, {}},
        {"Fe1000", FormulaSyntax::BadCharacter, {}}, // a fourth digit
        {"(SiO2)3", FormulaSyntax::BadCharacter, {}},
        {"Uuo", FormulaSyntax::BadCharacter, {}}, // one lower-case letter at most
        {"2Fe", FormulaSyntax::BadCharacter, {}},
        {"Fe\xc3\xa9", FormulaSyntax::BadCharacter, {}},
    };
    for (const Case& c : cases) {
        CVector<ElementLayer<double>> elements;
        EXPECT_EQ(c.syntax, SplitMaterialFormula(c.formula, elements)) << c.formula;
        // The tokens are compared only for valid formulas; what a failed split leaves in elements
        // is not checked.
        if (c.syntax == FormulaSyntax::Valid) {
            EXPECT_EQ(c.tokens, Tokens(elements)) << c.formula;
        }
    }
}

// Fe2O3 at 5.24 g/cm^3: M = 2 x 55.845 + 3 x 15.9994 = 159.6882 g/mol.
TEST_F(MaterialFormulas, OneIronOxideLayerGivesMolarDensitiesInThatLayerOnly)
{
    // Only layer 1 has a formula. Fe: 2 x 5.24 / 159.6882 = 0.0656279 mol/cm^3; O: 3 x 5.24 /
    // 159.6882 = 0.0984418. The systems follow the order of first appearance, Fe before O.
    CStateHandler state = Stack({{"", 0}, {"Fe2O3", 5.24}, {"", 0}});
    ASSERT_TRUE(ParseMaterialFormulas(state));
    EXPECT_TRUE(Messages().empty());
    ASSERT_EQ(2, state.elementsystems.Count());
    EXPECT_EQ("Fe", state.elementsystems[0].element.Str());
    EXPECT_EQ("O", state.elementsystems[1].element.Str());
    const double molarMass = 2 * kFe + 3 * kO;
    EXPECT_NEAR(159.6882, molarMass, 1e-12);
    EXPECT_NEAR(0.0656279, state.elementsystems[0].layers[1].el_density, 5e-8);
    EXPECT_NEAR(0.0984418, state.elementsystems[1].layers[1].el_density, 5e-8);
    EXPECT_DOUBLE_EQ(2 * 5.24 / molarMass, state.elementsystems[0].layers[1].el_density);
    EXPECT_DOUBLE_EQ(3 * 5.24 / molarMass, state.elementsystems[1].layers[1].el_density);
    // Each system has one entry per layer of the stack, three here, with zero density wherever the
    // layer lacks that element.
    for (const ElementLayerSystem& system : {state.elementsystems[0], state.elementsystems[1]}) {
        ASSERT_EQ(3, system.layers.Count());
        EXPECT_EQ(0.0, system.layers[0].el_density);
        EXPECT_EQ(0.0, system.layers[2].el_density);
        EXPECT_EQ(0.0, system.el_f1);
        EXPECT_EQ(0.0, system.el_f2);
        for (int i = 0; i < 3; ++i) {
            // The geometry is the layer's at the moment of the conversion.
            EXPECT_EQ(state.layers[i].z, system.layers[i].z);
            EXPECT_EQ(state.layers[i].d, system.layers[i].el_d);
            EXPECT_EQ(state.layers[i].sigma, system.layers[i].el_sigma);
            EXPECT_TRUE(system.layers[i].element.IsEmpty());
        }
    }
}

TEST_F(MaterialFormulas, SilicaOnSiliconSharesTheSiliconSystem)
{
    // Si appears in both layers but forms one system. Scanning from the substrate meets Si before
    // O. Si in layer 0: 2.33 / 28.0855 = 0.08296; in SiO2: 2.2 / 60.0843 = 0.03662 for Si and
    // twice that for O.
    CStateHandler state = Stack({{"Si", 2.33}, {"SiO2", 2.2}, {"", 0}});
    ASSERT_TRUE(ParseMaterialFormulas(state));
    ASSERT_EQ(2, state.elementsystems.Count());
    const ElementLayerSystem& si = state.elementsystems[0];
    const ElementLayerSystem& o = state.elementsystems[1];
    EXPECT_EQ("Si", si.element.Str());
    EXPECT_EQ("O", o.element.Str());
    EXPECT_DOUBLE_EQ(2.33 / kSi, si.layers[0].el_density);
    EXPECT_DOUBLE_EQ(2.2 / (kSi + 2 * kO), si.layers[1].el_density);
    EXPECT_EQ(0.0, o.layers[0].el_density);
    EXPECT_DOUBLE_EQ(2 * 2.2 / (kSi + 2 * kO), o.layers[1].el_density);
    EXPECT_EQ(0.0, si.layers[2].el_density);
    EXPECT_EQ(0.0, o.layers[2].el_density);
}

// A symbol met twice in one formula adds its counts: acetic acid is C2 H4 O2.
TEST_F(MaterialFormulas, RepeatedSymbolsAddTheirCounts)
{
    const double density = 1.049;
    CStateHandler state = Stack({{"CH3COOH", density}, {"", 0}});
    ASSERT_TRUE(ParseMaterialFormulas(state));
    // 2 x 12.0107 + 4 x 1.00794 + 2 x 15.9994 = 60.05196. C, for example, gets 2 x 1.049 /
    // 60.05196 = 0.03494.
    const double molarMass = 2 * kC + 4 * kH + 2 * kO;
    EXPECT_NEAR(60.05196, molarMass, 1e-12);
    ASSERT_EQ(3, state.elementsystems.Count());
    const std::pair<const char*, double> counts[] = {{"C", 2}, {"H", 4}, {"O", 2}};
    for (const auto& [symbol, count] : counts) {
        const ElementLayerSystem* system = System(state, symbol);
        ASSERT_NE(system, nullptr) << symbol;
        EXPECT_DOUBLE_EQ(count * density / molarMass, system->layers[0].el_density) << symbol;
    }
}

// xraylib's formula parser, an independent reading of the same formulas: the element counts
// must agree exactly (count = molar density x M / mass density); the molar densities agree
// within the difference between xraylib's older atomic weights and ours.
TEST_F(MaterialFormulas, CountsAgreeWithXraylibsParser)
{
    // Our weights for every element in the formulas below. The molar mass is formed from xraylib's
    // counts with these weights, so the count check does not depend on xraylib's weights. massOf
    // fails the test for a symbol missing here.
    const std::pair<const char*, double> masses[] = {
        {"H", kH},         {"C", kC},       {"O", kO},        {"Si", kSi},     {"Fe", kFe},
        {"Al", 26.981538}, {"Ga", 69.723},  {"As", 74.92160}, {"Sr", 87.62},   {"Ti", 47.867},
        {"Co", 58.933200}, {"Pt", 195.078}, {"Y", 88.90585},  {"Ba", 137.327}, {"Cu", 63.546}};
    auto massOf = [&](const std::string& symbol) {
        for (const auto& [s, m] : masses)
            if (symbol == s)
                return m;
        ADD_FAILURE() << symbol;
        return 0.0;
    };
    const char* formulas[] = {"Al2O3",     "GaAs",    "SrTiO3", "CoPt3",
                              "YBa2Cu3O7", "CH3COOH", "Fe3O4",  "C6H12O6"};
    for (const char* formula : formulas) {
        const double density = 3.5;
        CStateHandler state = Stack({{formula, density}, {"", 0}});
        ASSERT_TRUE(ParseMaterialFormulas(state)) << formula;
        // The compound data and each symbol string come from xraylib and are released with
        // FreeCompoundData and xrlFree.
        compoundData* reference = CompoundParser(formula, nullptr);
        ASSERT_NE(reference, nullptr) << formula;
        ASSERT_EQ(reference->nElements, state.elementsystems.Count()) << formula;
        double molarMass = 0.0;
        for (int e = 0; e < reference->nElements; ++e) {
            char* symbol = AtomicNumberToSymbol(reference->Elements[e], nullptr);
            molarMass += reference->nAtoms[e] * massOf(symbol);
            xrlFree(symbol);
        }
        for (int e = 0; e < reference->nElements; ++e) {
            char* symbol = AtomicNumberToSymbol(reference->Elements[e], nullptr);
            const ElementLayerSystem* system = System(state, symbol);
            ASSERT_NE(system, nullptr) << formula << " " << symbol;
            const double n = system->layers[0].el_density;
            // Multiplying the molar density by M and dividing by the mass density recovers the
            // count. For Fe3O4, Fe's n = 3 x 3.5 / M, so n x M / 3.5 = 3, to within 1e-12.
            EXPECT_NEAR(reference->nAtoms[e], n * molarMass / density, 1e-12) << formula << symbol;
            // xraylib's molar density is its mass fraction times the density over its own atomic
            // weight. It must lie within 0.2 % of ours.
            const double xrlMolarDensity = reference->massFractions[e] * density /
                                           AtomicWeight(reference->Elements[e], nullptr);
            EXPECT_NEAR(xrlMolarDensity, n, 2e-3 * n) << formula << " " << symbol;
            xrlFree(symbol);
        }
        FreeCompoundData(reference);
    }
}

TEST_F(MaterialFormulas, LayersWithoutFormulaOrDensityAddNothing)
{
    // Si with density 0 and a density without formula both add nothing. The old Fe system is
    // dropped as well, leaving no system and no message.
    CStateHandler state = Stack({{"Si", 0.0}, {"", 2.0}, {"", 0}});
    ElementLayerSystem old;
    old.element = CString("Fe");
    state.elementsystems.Add(old);
    ASSERT_TRUE(ParseMaterialFormulas(state));
    EXPECT_EQ(0, state.elementsystems.Count());
    EXPECT_TRUE(Messages().empty());
}

// Every failure shows its message and leaves the systems as they were before the call; layer 1
// parses before the faulty layer 2, so a half-built result would show.
TEST_F(MaterialFormulas, AFailureShowsItsMessageAndKeepsThePreviousSystems)
{
    // The message depends on the kind of failure: a bad character, a zero count, or an unknown
    // element. It names the layer by its index in the stack. "Uuo2" fails as syntax because 'o'
    // would be a second lower-case letter.
    const std::pair<const char*, std::string> cases[] = {
        {"Fe 2", "Syntax error in material definition in layer 2"},
        {"fe", "Syntax error in material definition in layer 2"},
        {"Fe1000", "Syntax error in material definition in layer 2"},
        {"Fe0", "Syntax error im material description in layer 2"},
        {"Xx2", "Errpr: Element Xx does not exist"},
        // Three-letter symbols cannot be written in a formula.
        {"Uuo2", "Syntax error in material definition in layer 2"},
    };
    for (const auto& [formula, message] : cases) {
        dialogs->entries.clear();
        // Layer 1 (SiO2) is valid and parses before the faulty layer 2. The old Co system, mode
        // and selectedelement are set so that comparing the whole state also covers them.
        CStateHandler state = Stack({{"", 0}, {"SiO2", 2.2}, {formula, 1.0}, {"", 0}});
        ElementLayerSystem old;
        old.element = CString("Co");
        old.layers.Add(ElementLayer<double>{1.0, 2.0, 3.0, 0.25, CString()});
        state.elementsystems.Add(old);
        state.mode = 1;
        state.selectedelement = 0;
        const CStateHandler before = state;
        EXPECT_FALSE(ParseMaterialFormulas(state)) << formula;
        EXPECT_EQ(std::vector<std::string>{message}, Messages()) << formula;
        EXPECT_EQ(before, state) << formula;
    }
}

TEST_F(MaterialFormulas, MergeAddsCountsAndIgnoresALayerOutsideTheStack)
{
    CStateHandler state = Stack({{"", 0}, {"", 0}});
    CVector<ElementLayer<double>> elements;
    // "FeOFe3" gives Fe 1 + 3 = 4 and O 1, merged into layer 1. Layer 0 exists with zero, because
    // each system has an entry for every layer.
    ASSERT_EQ(FormulaSyntax::Valid, SplitMaterialFormula("FeOFe3", elements));
    MergeLayerElements(state, elements, 1);
    ASSERT_EQ(2, state.elementsystems.Count());
    EXPECT_EQ(4.0, state.elementsystems[0].layers[1].el_density);
    EXPECT_EQ(1.0, state.elementsystems[1].layers[1].el_density);
    EXPECT_EQ(0.0, state.elementsystems[0].layers[0].el_density);

    const CStateHandler before = state;
    // -1, 2 (one past the end of the two-layer stack) and 1000 each name no layer.
    for (int layer : {-1, 2, 1000})
        MergeLayerElements(state, elements, layer);
    EXPECT_EQ(before, state);
}

TEST(FollowElementFitVariables, VariablesFollowTheirElementBySymbol)
{
    auto systems = [](std::initializer_list<const char*> symbols, int layers) {
        CVector<ElementLayerSystem> list;
        for (const char* s : symbols) {
            ElementLayerSystem system;
            system.element = CString(s);
            for (int i = 0; i < layers; ++i)
                system.layers.Add(ElementLayer<double>{});
            list.Add(system);
        }
        return list;
    };
    // The value 10 x element + index marks where a variable came from, so element 1, sub-layer 1
    // gives 11.
    auto variable = [](int kind, int element, int index) {
        TFitVariable v;
        v.kind = kind;
        v.elementindex = element;
        v.index = index;
        v.value = 10 * element + index;
        return v;
    };
    // Fe, Co, O with three sub-layers become Co, Fe with two. Co's variable moves from index 1 to
    // 0 and keeps its value 11. Fe's moves from 0 to 1. Variables for the lost O, for the lost
    // sub-layer 2, or for index 7 are removed. The layer variable keeps index 1, and three of the
    // six remain.
    const CVector<ElementLayerSystem> before = systems({"Fe", "Co", "O"}, 3);
    const CVector<ElementLayerSystem> after = systems({"Co", "Fe"}, 2);
    CVector<TFitVariable> variables;
    variables.Add(variable(FitElDensity, 1, 1));   // Co -> 0
    variables.Add(variable(FitThickness, 1, 1));   // a layer variable: untouched
    variables.Add(variable(FitElThickness, 0, 0)); // Fe -> 1
    variables.Add(variable(FitElSigma, 2, 0));     // O is gone
    variables.Add(variable(FitElDensity, 0, 2));   // sub-layer 2 is gone
    variables.Add(variable(FitElDensity, 7, 0));   // named no system
    ASSERT_TRUE(FollowElementFitVariables(variables, before, after));
    ASSERT_EQ(3, variables.Count());
    EXPECT_EQ(FitElDensity, variables[0].kind);
    EXPECT_EQ(0, variables[0].elementindex);
    EXPECT_EQ(11.0, variables[0].value);
    EXPECT_EQ(FitThickness, variables[1].kind);
    EXPECT_EQ(1, variables[1].elementindex);
    EXPECT_EQ(FitElThickness, variables[2].kind);
    EXPECT_EQ(1, variables[2].elementindex);

    CVector<TFitVariable> unchanged;
    unchanged.Add(variable(FitElDensity, 0, 1));
    unchanged.Add(variable(FitSigma, 0, 1));
    // Fe stays at index 0 and sub-layer 1 still exists, and FitSigma is a layer variable, so
    // nothing changes: the call returns false and both variables stay.
    EXPECT_FALSE(FollowElementFitVariables(unchanged, before, systems({"Fe"}, 3)));
    EXPECT_EQ(2, unchanged.Count());
    EXPECT_EQ(0, unchanged[0].elementindex);
}

} // namespace
