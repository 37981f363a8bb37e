/*
 * Checks the model's plain records: layers and element layers in every number type, element-layer
 * systems, Gauss profile functions, fit variables and their kind names, data sets, material
 * constants and the state. The tests pin down defaults, deep and independent copies, and the
 * capacities that copying leaves behind. They also cover the helpers CurvesMatchQz and
 * CopyActiveDataSetAtShiftedQz. An X-macro lists every state field in declaration order.
 * ChangedState moves each of those fields off its default, so one list drives both the "differs"
 * checks and the field-by-field copy checks.
 */
#include "engine/model/DataSet.h"
#include "engine/model/FitVariable.h"
#include "engine/model/GaussFunc.h"
#include "engine/model/MaterialConstants.h"
#include "engine/model/Schicht.h"
#include "engine/model/StateHandler.h"
#include "tests/numbers/NumberTypes.h"

#include <gtest/gtest.h>

#include <complex>
#include <iterator>
#include <string>
#include <utility>

namespace
{

// Turns any number type into double through NumberTraits so the same exact EXPECT_EQ works for
// every type parameter; the values used are chosen to be exact in every type.
template <class T> double D(const T& x)
{
    return NumberTraits<T>::ToDouble(x);
}

} // namespace

// Layers and element layers exist in every number type of a calculation.
template <class T> class LayerRecords : public ::testing::Test
{
};
// Runs each LayerRecords test once for each type in AllNumberTypes.
TYPED_TEST_SUITE(LayerRecords, AllNumberTypes);

TYPED_TEST(LayerRecords, DefaultLayerIsVacuum)
{
    using T = TypeParam;
    // The count of layer_db's chars is one more than its visible letters: 7 for the six of
    // "vacuum". The empty material likewise has a count of 1.
    const Schicht<T> s;
    for (const T* x : {&s.z, &s.d, &s.delta, &s.beta, &s.ddelta, &s.dbeta, &s.sigma})
        EXPECT_EQ(D(*x), 0.0);
    EXPECT_EQ(s.usetensor, 0);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(D(real(s.tensor.e[i][j])), 0.0);
            EXPECT_EQ(D(imag(s.tensor.e[i][j])), 0.0);
        }
    EXPECT_EQ(D(real(s.n)), 1.0);
    EXPECT_EQ(D(imag(s.n)), 0.0);
    EXPECT_EQ(s.layer_db.Str(), "vacuum");
    EXPECT_EQ(s.layer_db.chars.Count(), 7);
    EXPECT_TRUE(s.layer_material.IsEmpty());
    EXPECT_EQ(s.layer_material.chars.Count(), 1);
    EXPECT_EQ(s.layer_density, 0.0);
    // Refractive index 1 - delta + i beta of the default layer is exactly 1.
    const ComplexOf<T> index = ComplexOf<T>(T(1.0) - s.delta, s.beta);
    EXPECT_EQ(D(real(index)), 1.0);
    EXPECT_EQ(D(imag(index)), 0.0);
}

TYPED_TEST(LayerRecords, LayerCopyIsDeepAndOutlivesItsSource)
{
    using T = TypeParam;
    Schicht<T> source;
    {
        // The original is destroyed at the end of this block, so every later check reads only what
        // the assignment copied.
        Schicht<T> original;
        original.z = T(12.5);
        original.d = T(30.0);
        original.delta = T(1e-3);
        original.beta = T(2e-4);
        original.ddelta = T(-5e-5);
        original.dbeta = T(7e-6);
        original.usetensor = 1;
        original.tensor.e[1][2] = ComplexOf<T>(T(0.5), T(-0.25));
        original.sigma = T(4.0);
        original.n = ComplexOf<T>(T(0.99), T(0.01));
        original.layer_db = "Fe";
        original.layer_density = 7.87;
        original.layer_material = "Fe2O3";
        source = original;
        EXPECT_TRUE(source == original);
    } // the original is gone; the copy must own all its numbers and strings
    EXPECT_EQ(D(source.z), D(T(12.5)));
    EXPECT_EQ(D(source.dbeta), D(T(7e-6)));
    EXPECT_EQ(D(imag(source.tensor.e[1][2])), -0.25);
    EXPECT_EQ(D(imag(source.n)), D(T(0.01)));
    EXPECT_EQ(source.layer_material.Str(), "Fe2O3");

    // Copy construction followed by changes to the copy; the source must keep "Fe" and 4, and the
    // two must then compare unequal.
    Schicht<T> copy(source);
    copy.layer_db = "Co";
    copy.sigma = T(9.0);
    EXPECT_EQ(source.layer_db.Str(), "Fe");
    EXPECT_EQ(D(source.sigma), 4.0);
    EXPECT_FALSE(copy == source);
}

TYPED_TEST(LayerRecords, CopyFromADoubleLayerTakesEveryField)
{
    using T = TypeParam;
    Schicht<double> source;
    source.z = 12.5;
    source.d = 30.0;
    source.delta = 0.25;
    source.beta = 0.125;
    source.ddelta = -0.5;
    source.dbeta = 0.75;
    source.usetensor = 1;
    source.tensor.e[2][1] = std::complex<double>(0.5, -0.25);
    source.sigma = 4.0;
    source.n = std::complex<double>(0.75, 0.0625);
    source.layer_db = "Fe";
    source.layer_density = 7.87;
    source.layer_material = "Fe2O3";

    Schicht<T> layer;
    // Converts each field of a double layer into T, including all 16 tensor elements; the loop
    // below compares each element with its source.
    layer.CopyFrom(source);
    // Every value is a short binary fraction, exact in all four number types.
    EXPECT_EQ(D(layer.z), 12.5);
    EXPECT_EQ(D(layer.d), 30.0);
    EXPECT_EQ(D(layer.delta), 0.25);
    EXPECT_EQ(D(layer.beta), 0.125);
    EXPECT_EQ(D(layer.ddelta), -0.5);
    EXPECT_EQ(D(layer.dbeta), 0.75);
    EXPECT_EQ(layer.usetensor, 1);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(D(real(layer.tensor.e[i][j])), real(source.tensor.e[i][j])) << i << j;
            EXPECT_EQ(D(imag(layer.tensor.e[i][j])), imag(source.tensor.e[i][j])) << i << j;
        }
    EXPECT_EQ(D(layer.sigma), 4.0);
    EXPECT_EQ(D(real(layer.n)), 0.75);
    EXPECT_EQ(D(imag(layer.n)), 0.0625);
    EXPECT_EQ(layer.layer_db.Str(), "Fe");
    EXPECT_EQ(layer.layer_density, 7.87);
    EXPECT_EQ(layer.layer_material.Str(), "Fe2O3");
    // The strings are the layer's own.
    source.layer_db = "Co";
    EXPECT_EQ(layer.layer_db.Str(), "Fe");
}

// What a calculation stack takes from a state layer: geometry, optical block, roughness; n and
// the texts keep the defaults of a new layer.
TYPED_TEST(LayerRecords, CopyCalculationFieldsTakesOnlyWhatACalculationReads)
{
    using T = TypeParam;
    Schicht<double> source;
    source.z = 12.5;
    source.d = 30.0;
    source.delta = 0.25;
    source.beta = 0.125;
    source.ddelta = -0.5;
    source.dbeta = 0.75;
    source.usetensor = 1;
    source.tensor.e[0][2] = std::complex<double>(-0.5, 0.25);
    source.sigma = 4.0;
    source.n = std::complex<double>(0.75, 0.0625);
    source.layer_db = "Fe";
    source.layer_density = 7.87;
    source.layer_material = "Fe2O3";

    Schicht<T> layer;
    // Only z, d, the optical constants, usetensor, tensor and sigma are taken. n, layer_db,
    // layer_density and layer_material are compared with a freshly built layer to show they kept
    // its defaults.
    layer.CopyCalculationFields(source);
    EXPECT_EQ(D(layer.z), 12.5);
    EXPECT_EQ(D(layer.d), 30.0);
    EXPECT_EQ(D(layer.delta), 0.25);
    EXPECT_EQ(D(layer.beta), 0.125);
    EXPECT_EQ(D(layer.ddelta), -0.5);
    EXPECT_EQ(D(layer.dbeta), 0.75);
    EXPECT_EQ(layer.usetensor, 1);
    EXPECT_EQ(D(real(layer.tensor.e[0][2])), -0.5);
    EXPECT_EQ(D(imag(layer.tensor.e[0][2])), 0.25);
    EXPECT_EQ(D(layer.sigma), 4.0);
    const Schicht<T> fresh;
    EXPECT_EQ(D(real(layer.n)), D(real(fresh.n)));
    EXPECT_EQ(D(imag(layer.n)), D(imag(fresh.n)));
    EXPECT_EQ(layer.layer_db, fresh.layer_db);
    EXPECT_EQ(layer.layer_density, fresh.layer_density);
    EXPECT_EQ(layer.layer_material, fresh.layer_material);
}

TYPED_TEST(LayerRecords, ElementLayerDefaultsAndCopy)
{
    using T = TypeParam;
    // A new element layer has zero geometry and density and an empty element name.
    const ElementLayer<T> e;
    for (const T* x : {&e.z, &e.el_d, &e.el_sigma, &e.el_density})
        EXPECT_EQ(D(*x), 0.0);
    EXPECT_TRUE(e.element.IsEmpty());

    ElementLayer<T> a;
    a.el_density = T(0.125);
    a.element = "O";
    // Copy construction, then a new element name on the copy; the source keeps "O" and the copy
    // keeps the density.
    ElementLayer<T> b(a);
    b.element = "Fe";
    EXPECT_EQ(a.element.Str(), "O");
    EXPECT_EQ(D(b.el_density), 0.125);
}

TEST(LayerRecords, ElementLayerSystemDefaultsAndCopy)
{
    // A new system holds an empty layer vector with capacity 16 and zero scattering factors; every
    // cffheader entry is 0.
    const ElementLayerSystem sys;
    EXPECT_EQ(sys.layers.Count(), 0);
    EXPECT_EQ(sys.layers.capacity, 16);
    EXPECT_TRUE(sys.element.IsEmpty());
    EXPECT_EQ(sys.el_f1, 0.0);
    EXPECT_EQ(sys.el_f2, 0.0);
    for (double h : sys.cffheader)
        EXPECT_EQ(h, 0.0);

    ElementLayerSystem a;
    a.element = "Fe";
    ElementLayer<double> layer;
    layer.el_d = 20.0;
    a.layers.Add(layer);
    a.cffheader[3] = 26.0;
    ElementLayerSystem b(a);
    EXPECT_TRUE(a == b);
    // After a copy the capacity is the count plus one: one layer gives 2. The same rule gives 101
    // for 100 points in the data-set test.
    EXPECT_EQ(b.layers.capacity, 2);
    b.layers[0].el_d = 1.0;
    b.cffheader[3] = 0.0;
    EXPECT_EQ(a.layers[0].el_d, 20.0);
    EXPECT_EQ(a.cffheader[3], 26.0);
}

TEST(ProfileRecords, GaussFunctionDefaults)
{
    // The default constructor and the one taking a single 0.0 give the same record: variance 1,
    // every coupling -1, no fit flags and an empty spline.
    for (const CGaussFunc& g : {CGaussFunc(), CGaussFunc(0.0)}) {
        EXPECT_EQ(g.variance, 1.0);
        EXPECT_EQ(g.z, 0.0);
        EXPECT_EQ(g.delta, 0.0);
        EXPECT_EQ(g.beta, 0.0);
        EXPECT_FALSE(g.fita || g.fitvar || g.fitz || g.fit || g.usespline);
        EXPECT_EQ(g.acoupling, -1);
        EXPECT_EQ(g.varcoupling, -1);
        EXPECT_EQ(g.bindtolayer, -1);
        EXPECT_EQ(g.spline.PointCount(), 0);
        EXPECT_EQ(g.spline.y.Count(), 0);
        EXPECT_EQ(g.spline.x.capacity, 16);
    }
    // From the checks, the five arguments land in delta, beta, variance, z and fit, in that order;
    // the couplings keep -1.
    const CGaussFunc g(1e-3, 2e-3, 4.0, 15.0, true);
    EXPECT_EQ(g.delta, 1e-3);
    EXPECT_EQ(g.beta, 2e-3);
    EXPECT_EQ(g.variance, 4.0);
    EXPECT_EQ(g.z, 15.0);
    EXPECT_TRUE(g.fit);
    EXPECT_EQ(g.acoupling, -1);
}

TEST(ProfileRecords, GaussAssignmentCopiesSplinePoints)
{
    CGaussFunc source(1.0);
    for (int i = 0; i < 5; ++i)
        source.spline.AddPoint(i, 10.0 * i);
    CGaussFunc copy;
    // Assignment copies the five spline points into buffers of capacity 6. Editing or clearing the
    // copy's points leaves the source's five intact.
    copy = source;
    EXPECT_TRUE(copy == source);
    EXPECT_EQ(copy.spline.x.capacity, 6);
    EXPECT_EQ(copy.spline.y.capacity, 6);
    copy.spline.y[2] = -1.0;
    EXPECT_EQ(source.spline.y[2], 20.0);
    copy.spline.ClearPoints();
    EXPECT_EQ(copy.spline.PointCount(), 0);
    EXPECT_EQ(source.spline.PointCount(), 5);
}

TEST(FitVariableRecords, DefaultsAndKindNames)
{
    // A new fit variable has bounds of ±1e10, and -1 in its kind, index, element index and both
    // data-set slots.
    const TFitVariable v;
    EXPECT_EQ(v.value, 0.0);
    EXPECT_EQ(v.delta, 0.0);
    EXPECT_EQ(v.upper, 1e10);
    EXPECT_EQ(v.lower, -1e10);
    EXPECT_EQ(v.kind, -1);
    EXPECT_EQ(v.index, -1);
    EXPECT_EQ(v.elementindex, -1);
    EXPECT_EQ(v.dataset1, -1);
    EXPECT_EQ(v.dataset2, -1);
    EXPECT_EQ(v.stddev, 0.0);

    const char* const names[] = {
        "thickness",  "delta",       "beta",        "sigma",       "deltam",     "betam",
        "resolution", "meas. mult.", "qz movement", "gauss delta", "gauss beta", "gauss var.",
        "gauss z",    "script",      "el density",  "el th.",      "el sigma"};
    // Ties the table's length to kFitVariableKindCount at compile time, so a new kind without a
    // name stops the build.
    static_assert(std::size(names) == kFitVariableKindCount);
    for (int k = 0; k < kFitVariableKindCount; ++k) {
        ASSERT_NE(FitVariableKindName(k), nullptr) << k;
        EXPECT_EQ(std::string(FitVariableKindName(k)), names[k]);
    }
    // Kinds below 0 or at the count (17) have no name and give nullptr; FitElSigma names the
    // table's last entry.
    EXPECT_EQ(FitVariableKindName(-1), nullptr);
    EXPECT_EQ(FitVariableKindName(17), nullptr);
    EXPECT_EQ(FitVariableKindName(FitElSigma), std::string("el sigma"));
}

TEST(DataSetRecord, Defaults)
{
    // A new data set has energy 10, multiplicator 1, the sigma/pi default polarization, and six
    // empty curves of capacity 16 each.
    const CDataSet set;
    EXPECT_EQ(set.energy, 10.0);
    EXPECT_EQ(set.resolution, 0.0);
    EXPECT_EQ(set.multiplicator, 1.0);
    EXPECT_EQ(set.translator, 0.0);
    EXPECT_EQ(set.qztranslation, 0.0);
    EXPECT_TRUE(set.polarization == CPolarization());
    EXPECT_EQ(set.polarization.ray1sigmare, 1.0);
    EXPECT_EQ(set.polarization.ray2pire, 1.0);
    for (const CVector<double>* c : {&set.qz, &set.A, &set.R0, &set.Rp, &set.Rm, &set.eng}) {
        EXPECT_EQ(c->Count(), 0);
        EXPECT_EQ(c->capacity, 16);
    }
    EXPECT_TRUE(set.title.IsEmpty() && set.comment.IsEmpty() && set.file.IsEmpty());
    EXPECT_EQ(set.active, 0);
}

TEST(DataSetRecord, CopyAllocatesCountPlusOneAndIsIndependent)
{
    CDataSet source;
    for (int i = 0; i < 100; ++i) {
        source.qz.Add(0.01 * i);
        source.R0.Add(1.0 / (1 + i));
    }
    source.title = "measured";
    // The copy takes count + 1 slots: 101 for the 100 points of qz and R0, and 1 for the empty Rp
    // and eng.
    CDataSet copy(source);
    EXPECT_TRUE(copy == source);
    EXPECT_EQ(copy.qz.capacity, 101);
    EXPECT_EQ(copy.R0.capacity, 101);
    EXPECT_EQ(copy.Rp.capacity, 1);
    EXPECT_EQ(copy.eng.capacity, 1);
    copy.R0[7] = 42.0;
    copy.title = "changed";
    EXPECT_EQ(source.R0[7], 1.0 / 8);
    EXPECT_EQ(source.title.Str(), "measured");

    CDataSet& alias = source;
    // Assigning a set to itself through a reference must keep its 100 points and title.
    source = alias;
    EXPECT_EQ(source.qz.Count(), 100);
    EXPECT_EQ(source.R0[99], 1.0 / 100);
    EXPECT_EQ(source.title.Str(), "measured");
}

TEST(DataSetRecord, CurvesMatchQz)
{
    // Every curve either empty or as long as qz.
    struct Case {
        const char* label;
        int qz, A, R0, Rp, Rm, eng; // point counts
        bool match;
    };
    const Case cases[] = {
        {"no points at all", 0, 0, 0, 0, 0, 0, true},
        {"qz only", 3, 0, 0, 0, 0, 0, true},
        {"every curve full", 3, 3, 3, 3, 3, 3, true},
        {"R0 only", 3, 0, 3, 0, 0, 0, true},
        {"A short", 3, 2, 3, 0, 0, 0, false},
        {"R0 long", 3, 0, 4, 0, 0, 0, false},
        {"Rp short", 3, 0, 3, 1, 3, 0, false},
        {"Rm short", 3, 0, 3, 3, 2, 0, false},
        {"eng short", 3, 0, 3, 0, 0, 2, false},
        {"curves without qz", 0, 0, 2, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        CDataSet set;
        // Pairs each curve with the number of points to put in it, so one loop fills every case.
        const std::pair<CVector<double>*, int> curves[] = {{&set.qz, c.qz}, {&set.A, c.A},
                                                           {&set.R0, c.R0}, {&set.Rp, c.Rp},
                                                           {&set.Rm, c.Rm}, {&set.eng, c.eng}};
        for (const auto& [curve, n] : curves)
            for (int i = 0; i < n; ++i)
                curve->Add(0.1 * i);
        // The rule the cases spell out: each of A, R0, Rp, Rm and eng is either empty or exactly
        // as long as qz. Any curve with points while qz is empty fails.
        EXPECT_EQ(CurvesMatchQz(set), c.match) << c.label;
    }
}

TEST(MaterialRecord, Defaults)
{
    // Both constructors leave the name and all four tables empty, every cffheader entry at -1 and
    // every search position at 0; the argument only sets kind.
    for (const CMaterialConstants& m : {CMaterialConstants(), CMaterialConstants(1)}) {
        EXPECT_TRUE(m.name.IsEmpty());
        for (int c : {m.db.Count(), m.m.Count(), m.e.Count(), m.cff.Count()})
            EXPECT_EQ(c, 0);
        for (double h : m.cffheader)
            EXPECT_EQ(h, -1.0);
        for (int p : m.searchposition)
            EXPECT_EQ(p, 0);
    }
    EXPECT_EQ(CMaterialConstants().kind, 0);
    EXPECT_EQ(CMaterialConstants(1).kind, 1);
}

// Every field of the state, in declaration order; the copy tests below go through all of them.
// clang-format off
#define OMBRIX_STATE_FIELDS(X)                                                                     \
    X(layers) X(mode) X(elementsystems) X(selectedelement) X(lambda) X(resolution) X(fitqzmin)    \
    X(fitqzmax) X(fittemp) X(fitdtemp) X(qzmax) X(numberofpoints) X(averaging) X(engscanqz)        \
    X(engscanmin) X(engscanmax) X(minlayerthickness) X(maxlayerthickness) X(gradientscale)         \
    X(segmentationmodel) X(layersegmentationmode) X(fitasymmetry) X(fiterrorfunction) X(occamq)    \
    X(precision) X(fitresolution) X(fitmeasmult) X(fitdeltaqz) X(gausscoupling)                    \
    X(usemeasurementqz) X(fastresolution) X(showangle) X(fitalgorithm) X(algorithm) X(scattering)  \
    X(magnetizationmode) X(maggamma) X(magphi) X(polarization) X(activedatasetindex)               \
    X(selectedgauss) X(evo_population) X(evo_elite) X(evo_parents) X(evo_range) X(evo_mixing)      \
    X(evo_random) X(evo_probability) X(evo_takeeliteasparents) X(evo_evorestrictfitparameters)     \
    X(epsilon) X(mapparameters) X(fitvariables) X(datasets) X(gaussfunctions) X(ocautomatic)       \
    X(materials) X(multiplyqz4) X(dividecos2theta) X(scriptparameters) X(scriptline)               \
    X(defaultscriptline)
// clang-format on

namespace
{

// A state in which every field differs from its default, vectors holding nested owned data.
CStateHandler ChangedState()
{
    // Each field ends up different from a default state, and the vectors hold nested owned data:
    // layer strings, element layers, data-set curves, spline points and material tables. Repeated
    // calls give equal states, so tests compare against a fresh call.
    CStateHandler s;
    Schicht<double> layer;
    layer.d = 25.0;
    layer.layer_db = "Fe";
    // A default entry first and a changed one second, so the copy tests index [1] for the entry
    // with content; datasets follows the same pattern.
    s.layers.Add(Schicht<double>());
    s.layers.Add(layer);
    s.mode = 1;
    ElementLayerSystem sys;
    sys.element = "Co";
    sys.layers.Add(ElementLayer<double>());
    s.elementsystems.Add(sys);
    s.selectedelement = 0;
    s.lambda = 17.7;
    s.resolution = 0.002;
    s.fitqzmin = 0.05;
    s.fitqzmax = 0.4;
    s.fittemp = 3.0;
    s.fitdtemp = 0.1;
    s.qzmax = 0.5;
    s.numberofpoints = 321;
    s.averaging = 2;
    s.engscanqz = 0.12;
    s.engscanmin = 700.0;
    s.engscanmax = 730.0;
    s.minlayerthickness = 0.5;
    s.maxlayerthickness = 5.0;
    s.gradientscale = 0.01;
    s.segmentationmodel = 1;
    s.layersegmentationmode = 1;
    s.fitasymmetry = 3;
    s.fiterrorfunction = 2;
    s.occamq = 0.7;
    s.precision = 3;
    s.fitresolution = true;
    s.fitmeasmult = true;
    s.fitdeltaqz = true;
    s.gausscoupling = true;
    s.usemeasurementqz = true;
    s.fastresolution = true;
    s.showangle = 1;
    s.fitalgorithm = 2;
    s.algorithm = 1;
    s.scattering = 1;
    s.magnetizationmode = 2;
    s.maggamma = 45.0;
    s.magphi = 30.0;
    // Changing ray 1 is enough to make the polarization differ from the default.
    s.polarization.SetRay1FromName("left circular");
    s.activedatasetindex = 1;
    s.selectedgauss = 1;
    s.evo_population = 80;
    s.evo_elite = 10.0;
    s.evo_parents = 20.0;
    s.evo_range = 5.0;
    s.evo_mixing = 50.0;
    s.evo_random = 4357u;
    s.evo_probability = 30.0;
    s.evo_takeeliteasparents = true;
    s.evo_evorestrictfitparameters = true;
    s.epsilon = 1e-6;
    s.mapparameters.n1 = 11;
    s.mapparameters.max2 = 0.3;
    TFitVariable v;
    v.kind = FitSigma;
    v.index = 1;
    v.value = 3.5;
    s.fitvariables.Add(v);
    CDataSet set;
    set.qz.Add(0.1);
    set.R0.Add(0.5);
    set.title = "measured";
    s.datasets.Add(CDataSet());
    s.datasets.Add(set);
    CGaussFunc g(1e-3);
    g.spline.AddPoint(1.0, 2.0);
    s.gaussfunctions.Add(g);
    s.ocautomatic = 1;
    CMaterialConstants m;
    m.name = "Fe";
    m.db.Add(CDeltaBetaEntry{700.0, 0.25, 0.5});
    s.materials.Add(m);
    s.multiplyqz4 = 1;
    s.dividecos2theta = 1;
    s.scriptparameters.Add(1.5);
    s.scriptline.Add(CString("function Start()"));
    s.defaultscriptline.Add(CString("end"));
    return s;
}

} // namespace

TEST(StateRecord, Defaults)
{
    // Numeric defaults that are not zero include precision 1, epsilon 5e-5, 200 points, fitqzmax
    // 10, segmentationmodel 2, evo_population 50 and selectedelement -1.
    const CStateHandler s;
    EXPECT_EQ(s.layers.Count(), 0);
    EXPECT_EQ(s.elementsystems.Count(), 0);
    EXPECT_EQ(s.datasets.Count(), 0);
    EXPECT_EQ(s.fitvariables.Count(), 0);
    EXPECT_EQ(s.gaussfunctions.Count(), 0);
    EXPECT_EQ(s.materials.Count(), 0);
    EXPECT_EQ(s.scriptparameters.Count(), 0);
    EXPECT_EQ(s.scriptline.Count(), 0);
    EXPECT_EQ(s.defaultscriptline.Count(), 0);
    EXPECT_EQ(s.mode, 0);
    EXPECT_EQ(s.selectedelement, -1);
    EXPECT_EQ(s.lambda, 0.0);
    for (double zero : {s.resolution, s.fittemp, s.fitdtemp, s.qzmax, s.engscanqz, s.engscanmin,
                        s.engscanmax, s.minlayerthickness, s.maxlayerthickness, s.gradientscale})
        EXPECT_EQ(zero, 0.0);
    for (int zero : {s.showangle, s.fitalgorithm, s.algorithm, s.scattering})
        EXPECT_EQ(zero, 0);
    EXPECT_EQ(s.precision, 1);
    EXPECT_EQ(s.epsilon, 5e-5);
    EXPECT_EQ(s.numberofpoints, 200);
    EXPECT_EQ(s.fitqzmin, 0.0);
    EXPECT_EQ(s.fitqzmax, 10.0);
    EXPECT_EQ(s.averaging, 0);
    EXPECT_EQ(s.segmentationmodel, 2);
    EXPECT_EQ(s.layersegmentationmode, 0);
    EXPECT_EQ(s.fitasymmetry, 0);
    EXPECT_EQ(s.fiterrorfunction, 0);
    EXPECT_EQ(s.occamq, 0.0);
    EXPECT_FALSE(s.fitresolution || s.fitmeasmult || s.fitdeltaqz || s.gausscoupling ||
                 s.usemeasurementqz || s.fastresolution);
    EXPECT_EQ(s.magnetizationmode, 0);
    EXPECT_EQ(s.maggamma, 0.0);
    EXPECT_EQ(s.magphi, 0.0);
    EXPECT_EQ(s.ocautomatic, 0);
    EXPECT_EQ(s.activedatasetindex, 0);
    EXPECT_EQ(s.selectedgauss, 0);
    EXPECT_EQ(s.evo_population, 50);
    EXPECT_EQ(s.evo_random, 0u);
    EXPECT_EQ(s.evo_elite + s.evo_parents + s.evo_range + s.evo_mixing + s.evo_probability, 0.0);
    EXPECT_FALSE(s.evo_takeeliteasparents || s.evo_evorestrictfitparameters);
    EXPECT_EQ(s.multiplyqz4, 0);
    EXPECT_EQ(s.dividecos2theta, 0);
    EXPECT_EQ(s.polarization.Ray1Name().Str(), "sigma");
    EXPECT_EQ(s.polarization.Ray2Name().Str(), "pi");
    // One energy and one qz value.
    const MapParameters& m = s.mapparameters;
    // The map parameters default to type1 0 and type2 1, with n1 = n2 = 1 and all ranges at zero.
    EXPECT_EQ(m.type1, 0);
    EXPECT_EQ(m.type2, 1);
    EXPECT_EQ(m.min1 + m.max1 + m.min2 + m.max2, 0.0);
    EXPECT_EQ(m.n1, 1);
    EXPECT_EQ(m.n2, 1);
    EXPECT_EQ(m.staticenergy, 0);
    // With no data sets there is no active one, even though activedatasetindex is 0.
    EXPECT_EQ(s.ActiveDataSet(), nullptr);
}

TEST(StateRecord, ActiveDataSetAtShiftedQz)
{
    CStateHandler s;
    CDataSet measured;
    for (double q : {0.1, 0.2, 0.25}) {
        measured.qz.Add(q);
        measured.R0.Add(2.0 * q);
    }
    measured.qztranslation = 0.0625;
    measured.title = "measured";
    s.datasets.Add(CDataSet());
    s.datasets.Add(measured);

    CDataSet set;
    set.qz.Add(9.0);
    const CDataSet untouched = set;
    // Index -1, index 2 (equal to the count) and index 7 are all rejected, and each leaves the
    // target exactly as it was.
    for (int index : {-1, 2, 7}) {
        s.activedatasetindex = index;
        EXPECT_FALSE(CopyActiveDataSetAtShiftedQz(s, set)) << index;
        EXPECT_EQ(set, untouched) << index;
    }
    s.activedatasetindex = 1;
    ASSERT_TRUE(CopyActiveDataSetAtShiftedQz(s, set));
    ASSERT_EQ(set.qz.Count(), 3);
    // Each qz gains qztranslation: 0.1 + 0.0625. The other curves are copied unshifted, so R0[1]
    // stays 2 × 0.2 = 0.4.
    EXPECT_EQ(set.qz[0], 0.1 + 0.0625);
    EXPECT_EQ(set.qz[2], 0.25 + 0.0625);
    EXPECT_EQ(set.R0[1], 0.4); // only qz moves
    EXPECT_EQ(set.title.Str(), "measured");
    EXPECT_EQ(s.datasets[1], measured); // the state keeps its own set
}

TEST(StateRecord, CopyAndAssignmentCopyEveryField)
{
    const CStateHandler defaults;
    const CStateHandler changed = ChangedState();
// First every listed field must differ from its default, otherwise the copy checks below could
// pass with an untouched field; #f labels each failure with the field's name.
#define OMBRIX_EXPECT_CHANGED(f) EXPECT_FALSE(changed.f == defaults.f) << #f;
    OMBRIX_STATE_FIELDS(OMBRIX_EXPECT_CHANGED)
#undef OMBRIX_EXPECT_CHANGED

    const CStateHandler copied(changed);
    CStateHandler assigned;
    assigned = changed;
#define OMBRIX_EXPECT_COPIED(f)                                                                    \
    EXPECT_TRUE(copied.f == changed.f) << #f;                                                      \
    EXPECT_TRUE(assigned.f == changed.f) << #f;
    // The copy constructor and the assignment operator are each checked field by field, then as a
    // whole.
    OMBRIX_STATE_FIELDS(OMBRIX_EXPECT_COPIED)
#undef OMBRIX_EXPECT_COPIED
    EXPECT_TRUE(copied == changed);
}

TEST(StateRecord, CopySharesNothingWithItsSource)
{
    CStateHandler source = ChangedState();
    {
        // Changes to nested strings, curves, spline points and tables in the copy, plus an extra
        // material, must not reach the source. Destroying the copy must not free the source's
        // buffers either.
        CStateHandler copy(source);
        copy.layers[1].layer_db = "Ni";
        copy.elementsystems[0].element = "Mn";
        copy.datasets[1].R0[0] = -1.0;
        copy.gaussfunctions[0].spline.y[0] = -1.0;
        copy.materials[0].db[0].delta = -1.0;
        copy.materials[0].name = "Ni";
        copy.scriptline[0] = "-- changed";
        copy.fitvariables[0].value = -1.0;
        copy.materials.Add(CMaterialConstants(1));
    } // destroying the copy must leave the source's buffers alone
    EXPECT_EQ(source.layers[1].layer_db.Str(), "Fe");
    EXPECT_EQ(source.elementsystems[0].element.Str(), "Co");
    EXPECT_EQ(source.datasets[1].R0[0], 0.5);
    EXPECT_EQ(source.gaussfunctions[0].spline.y[0], 2.0);
    EXPECT_EQ(source.materials.Count(), 1);
    EXPECT_EQ(source.materials[0].db[0].delta, 0.25);
    EXPECT_EQ(source.materials[0].name.Str(), "Fe");
    EXPECT_EQ(source.scriptline[0].Str(), "function Start()");
    EXPECT_EQ(source.fitvariables[0].value, 3.5);
    EXPECT_TRUE(source == ChangedState());

    // And the other way round: a copy survives the destruction of its source.
    CStateHandler* original = new CStateHandler(ChangedState());
    CStateHandler survivor;
    survivor = *original;
    // The source is freed straight after the assignment; the survivor must still hold equal data
    // of its own.
    delete original;
    EXPECT_EQ(survivor.materials[0].db[0].delta, 0.25);
    EXPECT_TRUE(survivor == ChangedState());
}

TEST(StateRecord, SelfAssignmentChangesNothing)
{
    CStateHandler s = ChangedState();
    const Schicht<double>* layers = s.layers.items;
    const CMaterialConstants* materials = s.materials.items;
    CStateHandler& alias = s;
    // Self-assignment must keep the same item buffers: the pointers stay equal, so nothing is
    // freed or reallocated.
    s = alias;
    EXPECT_EQ(s.layers.items, layers);
    EXPECT_EQ(s.materials.items, materials);
    EXPECT_TRUE(s == ChangedState());
}

TEST(StateRecord, VectorOfStatesSetSize)
{
    CVector<CStateHandler> population;
    EXPECT_EQ(population.Count(), 0);
    EXPECT_EQ(population.capacity, 16);
    // An empty vector already has 16 default-constructed slots, so the spare slot 15 reads the
    // default of 200 points.
    EXPECT_EQ(population[15].numberofpoints, 200); // spare states are default states

    CStateHandler fill = ChangedState();
    // SetSize sets the capacity to exactly the count (3), unlike copying, which adds one. Each
    // state becomes an independent copy of fill.
    population.SetSize(3, fill);
    EXPECT_EQ(population.Count(), 3);
    EXPECT_EQ(population.capacity, 3);
    for (const CStateHandler& s : population)
        EXPECT_TRUE(s == fill);
    population[0].materials[0].db[0].delta = -1.0;
    population[1].layers.Clear();
    EXPECT_EQ(fill.materials[0].db[0].delta, 0.25);
    EXPECT_EQ(fill.layers.Count(), 2);
    EXPECT_TRUE(population[2] == fill);

    // The fill may be an element of the vector itself.
    population.SetSize(2, population[2]);
    EXPECT_TRUE(population[1] == fill);

    // Sizing to zero leaves a capacity of zero.
    population.SetSize(0, fill);
    EXPECT_EQ(population.Count(), 0);
    EXPECT_EQ(population.capacity, 0);
}
