/*
 * Builds the key tables that the state file's reader and writer share. Each macro entry names one
 * field expression once and makes from it the writer's line prefix, the key the reader matches,
 * and a mutable and a const accessor, so both directions always reach the same member. The arrays
 * stay file-local and are handed out as spans. The reader registers each entry under its position
 * in its table and later looks the entry up by that index, so an entry's place sets both the order
 * in which the writer writes the keys and the index the reader keeps.
 */
#include "engine/model/StateFileKeys.h"

#include "engine/model/StateFile.h"

namespace statefile
{

// line = indent, key, " = "; the writer puts the value right after it. Two keys are written
// without a blank before "=" (OMBRIX_KEY_TIGHT).
// clang-format off
#define OMBRIX_KEY_LINE(R, line, key, expr)                                                        \
    FieldKey<R>{line, key, [](R& r) -> FieldRef { return &r.expr; },                               \
                [](const R& r) -> ConstFieldRef { return &r.expr; }}
// `indent` and `key` must be string literals, since they are joined at compile time: indent "  "
// with key "layer_d" gives the line "  layer_d = ". The two lambdas capture nothing, so they
// convert to the plain function pointers that FieldKey holds.
#define OMBRIX_KEY(R, indent, key, expr) OMBRIX_KEY_LINE(R, indent key " = ", key, expr)
// Gives " gauss_variance= " for the gauss entry below. The reader drops blanks from a key, so this
// line reads back the same as the spaced form.
#define OMBRIX_KEY_TIGHT(R, indent, key, expr) OMBRIX_KEY_LINE(R, indent key "= ", key, expr)
// clang-format on

namespace
{

using Layer = Schicht<double>;
// Order matters beyond the output. The reader treats index 0 as "layer_d" and records that a
// thickness was seen, which decides whether depths are computed from thicknesses or thicknesses
// from depths. Moving this entry would break that choice. CString fields such as layer_db are read
// through StateTextValue, not as numbers.
const FieldKey<Layer> kLayerKeys[] = {
    OMBRIX_KEY(Layer, "  ", "layer_d", d),
    OMBRIX_KEY(Layer, "  ", "layer_db", layer_db),
    OMBRIX_KEY(Layer, "  ", "layer_material", layer_material),
    OMBRIX_KEY(Layer, "  ", "layer_density", layer_density),
    OMBRIX_KEY(Layer, "  ", "layer_delta", delta),
    OMBRIX_KEY(Layer, "  ", "layer_beta", beta),
    OMBRIX_KEY(Layer, "  ", "layer_ddelta", ddelta),
    OMBRIX_KEY(Layer, "  ", "layer_dbeta", dbeta),
    OMBRIX_KEY(Layer, "  ", "layer_sigma", sigma),
};

// The "element" key that opens a system is handled by the reader itself, not through this table.
// These fields go to the last system read, and are ignored while none exists.
const FieldKey<ElementLayerSystem> kElementSystemKeys[] = {
    OMBRIX_KEY(ElementLayerSystem, " ", "el_f1", el_f1),
    OMBRIX_KEY(ElementLayerSystem, " ", "el_f2", el_f2),
};

using ElLayer = ElementLayer<double>;
// The reader applies these only when a system exists and that system already holds a layer, which
// "el_layer" adds. Each one sets the last layer of the last system.
const FieldKey<ElLayer> kElementLayerKeys[] = {
    OMBRIX_KEY(ElLayer, "  ", "el_d", el_d),
    OMBRIX_KEY(ElLayer, "  ", "el_density", el_density),
    OMBRIX_KEY(ElLayer, "  ", "el_sigma", el_sigma),
};

// These set fields of the gauss function being collected. Its spline points come from the separate
// "gauss_splinex" and "gauss_spliney" keys, which are not in this table.
const FieldKey<CGaussFunc> kGaussKeys[] = {
    OMBRIX_KEY(CGaussFunc, " ", "gauss_delta", delta),
    OMBRIX_KEY(CGaussFunc, " ", "gauss_beta", beta),
    OMBRIX_KEY_TIGHT(CGaussFunc, " ", "gauss_variance", variance),
    OMBRIX_KEY(CGaussFunc, " ", "gauss_z", z),
    OMBRIX_KEY(CGaussFunc, " ", "gauss_fit", fit),
    OMBRIX_KEY(CGaussFunc, " ", "gauss_fita", fita),
    OMBRIX_KEY(CGaussFunc, " ", "gauss_fitvar", fitvar),
    OMBRIX_KEY(CGaussFunc, " ", "gauss_fitz", fitz),
    OMBRIX_KEY(CGaussFunc, " ", "gauss_usespline", usespline),
    OMBRIX_KEY(CGaussFunc, " ", "gauss_acoupling", acoupling),
    OMBRIX_KEY(CGaussFunc, " ", "gauss_varcoupling", varcoupling),
    OMBRIX_KEY(CGaussFunc, " ", "gauss_bindtolayer", bindtolayer),
};

// Each of these sets the variable that the last "fit_variable" key appended. Such a key is ignored
// when it comes before any "fit_variable".
const FieldKey<TFitVariable> kFitVariableKeys[] = {
    OMBRIX_KEY(TFitVariable, "  ", "fit_id", kind),
    OMBRIX_KEY(TFitVariable, "  ", "fit_additional_id", index),
    OMBRIX_KEY(TFitVariable, "  ", "fit_element_id", elementindex),
    OMBRIX_KEY(TFitVariable, "  ", "fit_value", value),
    OMBRIX_KEY(TFitVariable, "  ", "fit_delta", delta),
    OMBRIX_KEY(TFitVariable, "  ", "fit_lower_boundary", lower),
    OMBRIX_KEY(TFitVariable, "  ", "fit_upper_boundary", upper),
};

// The fields of the data set being collected. "datasetnumber", "datasetlambda" and the point
// curves ("dataset_qz" and the others) are handled by the reader apart from this table. The
// polarization entries reach into the nested member through the macro's field expression.
const FieldKey<CDataSet> kDataSetKeys[] = {
    OMBRIX_KEY(CDataSet, " ", "datasettitle", title),
    OMBRIX_KEY(CDataSet, " ", "datasetenergy", energy),
    OMBRIX_KEY(CDataSet, " ", "datasetresolution", resolution),
    OMBRIX_KEY(CDataSet, " ", "datasetmultiplicator", multiplicator),
    OMBRIX_KEY(CDataSet, " ", "datasettranslator", translator),
    OMBRIX_KEY(CDataSet, " ", "datasetqztranslation", qztranslation),
    OMBRIX_KEY(CDataSet, " ", "datasetray1sigmare", polarization.ray1sigmare),
    OMBRIX_KEY(CDataSet, " ", "datasetray1sigmaim", polarization.ray1sigmaim),
    OMBRIX_KEY(CDataSet, " ", "datasetray1pire", polarization.ray1pire),
    OMBRIX_KEY(CDataSet, " ", "datasetray1piim", polarization.ray1piim),
    OMBRIX_KEY(CDataSet, " ", "datasetray2sigmare", polarization.ray2sigmare),
    OMBRIX_KEY(CDataSet, " ", "datasetray2sigmaim", polarization.ray2sigmaim),
    OMBRIX_KEY(CDataSet, " ", "datasetray2pire", polarization.ray2pire),
    OMBRIX_KEY(CDataSet, " ", "datasetray2piim", polarization.ray2piim),
    OMBRIX_KEY(CDataSet, " ", "datasetactive", active),
    OMBRIX_KEY(CDataSet, " ", "datasetcomment", comment),
    OMBRIX_KEY(CDataSet, " ", "datasetfile", file),
};

using S = CStateHandler;
using E = ScalarEffect;
// One row per key line of the scalar section: comment line (or none), key line, blank line.
const ScalarKey kScalarKeys[] = {
    {"# mode (material or element)", OMBRIX_KEY(S, "", "mode", mode), E::Mode, true, 0},
    {"# energy (saved for compatibility)", OMBRIX_KEY(S, "", "energy", lambda), E::Energy, true, 0},
    {"# lambda", OMBRIX_KEY(S, "", "lambda", lambda), E::Lambda, true, 0},
    {"# resolution", OMBRIX_KEY(S, "", "resolution", resolution), E::Resolution, true, 0},
    {"# max qz to show", OMBRIX_KEY(S, "", "qzmax", qzmax), E::None, true, 0},
    {"# number of points to show", OMBRIX_KEY(S, "", "numberofpoints", numberofpoints), E::None,
     true, kStateFileMaxPoints},
    {"# averaging value", OMBRIX_KEY(S, "", "averaging", averaging), E::None, true, 0},
    {"# temperature for fitting", OMBRIX_KEY(S, "", "fittemp", fittemp), E::None, true, 0},
    {"# delta temperature for fitting", OMBRIX_KEY(S, "", "fitdtemp", fitdtemp), E::None, true, 0},
    {"# minimum qz for fitting", OMBRIX_KEY(S, "", "fitqzmin", fitqzmin), E::None, true, 0},
    {"# maximum qz for fitting", OMBRIX_KEY(S, "", "fitqzmax", fitqzmax), E::None, true, 0},
    {"# fast calculation of resolution", OMBRIX_KEY(S, "", "fastresolution", fastresolution),
     E::None, true, 0},
    {"# use measurement data for determine qz",
     OMBRIX_KEY(S, "", "usemeasurementqz", usemeasurementqz), E::None, true, 0},
    {"# show qz(false) or angle (true)", OMBRIX_KEY(S, "", "showangle", showangle), E::None, true,
     0},
    {"# fit algorithm", OMBRIX_KEY(S, "", "fitalgorithm", fitalgorithm), E::None, true, 0},
    {"# fit error function", OMBRIX_KEY(S, "", "fiterrorfunction", fiterrorfunction), E::None, true,
     0},
    {"# fit resolution", OMBRIX_KEY(S, "", "fitresolution", fitresolution), E::None, true, 0},
    {"# fit asymmetry (with magnetic field)", OMBRIX_KEY(S, "", "fitasymmetry", fitasymmetry),
     E::None, true, 0},
    {"# gausscoupling algorithm", OMBRIX_KEY(S, "", "gausscoupling", gausscoupling), E::None, true,
     0},
    {"# multi slicing mode (0=roughness approx. ...)",
     OMBRIX_KEY(S, "", "layersegmentationmode", layersegmentationmode), E::None, true, 0},
    {"# algorithm (0=Parratt. ...)", OMBRIX_KEY(S, "", "algorithm", algorithm), E::None, true, 0},
    {"# scattering type (0=reflection, 1=transmission)",
     OMBRIX_KEY(S, "", "scattering", scattering), E::Scattering, true, 0},
    {"# fit measurement multiplicator", OMBRIX_KEY(S, "", "fitmeasmult", fitmeasmult), E::None,
     true, 0},
    {"# fit delta qz", OMBRIX_KEY(S, "", "fitdeltaqz", fitdeltaqz), E::None, true, 0},
    {"# energy scan qz", OMBRIX_KEY(S, "", "engscanqz", engscanqz), E::None, true, 0},
    {"# energy scan min", OMBRIX_KEY(S, "", "engscanmin", engscanmin), E::None, true, 0},
    {"# energy scan max", OMBRIX_KEY(S, "", "engscanmax", engscanmax), E::None, true, 0},
    {"# polarization of sigma part and pi part in complex numbers",
     OMBRIX_KEY(S, "", "ray1sigmare", polarization.ray1sigmare), E::None, false, 0},
    {nullptr, OMBRIX_KEY(S, "", "ray1sigmaim", polarization.ray1sigmaim), E::None, false, 0},
    {nullptr, OMBRIX_KEY(S, "", "ray1pire", polarization.ray1pire), E::None, false, 0},
    {nullptr, OMBRIX_KEY(S, "", "ray1piim", polarization.ray1piim), E::None, false, 0},
    {nullptr, OMBRIX_KEY(S, "", "ray2sigmare", polarization.ray2sigmare), E::None, false, 0},
    {nullptr, OMBRIX_KEY(S, "", "ray2sigmaim", polarization.ray2sigmaim), E::None, false, 0},
    {nullptr, OMBRIX_KEY(S, "", "ray2pire", polarization.ray2pire), E::None, false, 0},
    {nullptr, OMBRIX_KEY(S, "", "ray2piim", polarization.ray2piim), E::None, true, 0},
    {"# minimal layer thickness", OMBRIX_KEY(S, "", "minlayerthickness", minlayerthickness),
     E::None, true, 0},
    {"# maximal layer thickness", OMBRIX_KEY(S, "", "maxlayerthickness", maxlayerthickness),
     E::None, true, 0},
    {"# gradient scale", OMBRIX_KEY(S, "", "gradientscale", gradientscale), E::None, true, 0},
    {"# segmentation model", OMBRIX_KEY(S, "", "segmentationmodel", segmentationmodel), E::None,
     true, 0},
    {"# use magnetization", OMBRIX_KEY(S, "", "magnetizationmode", magnetizationmode), E::None,
     true, 0},
    {"# magnetization direction", OMBRIX_KEY(S, "", "maggamma", maggamma), E::None, true, 0},
    {nullptr, OMBRIX_KEY(S, "", "magphi", magphi), E::None, true, 0},
    {"# random number seed", OMBRIX_KEY(S, "", "evo_random", evo_random), E::None, true, 0},
    {"# population", OMBRIX_KEY(S, "", "evo_population", evo_population), E::None, true,
     kStateFileMaxPopulation},
    {"# percent elite of population", OMBRIX_KEY(S, "", "evo_elite", evo_elite), E::None, true, 0},
    {"# percent of parents", OMBRIX_KEY(S, "", "evo_parents", evo_parents), E::None, true, 0},
    {"# mutation range in real numbers in percent", OMBRIX_KEY(S, "", "evo_range", evo_range),
     E::None, true, 0},
    {"# probability of mixing", OMBRIX_KEY(S, "", "evo_mixing", evo_mixing), E::None, true, 0},
    {"# probability of mutation", OMBRIX_KEY(S, "", "evo_probability", evo_probability), E::None,
     true, 0},
    {"# take elite as parents", OMBRIX_KEY(S, "", "evo_takeeliteasparents", evo_takeeliteasparents),
     E::None, true, 0},
    {"# restrict fit parameters",
     OMBRIX_KEY(S, "", "evo_evorestrictfitparameters", evo_evorestrictfitparameters), E::None, true,
     0},
    {"# optical constant handling", OMBRIX_KEY(S, "", "ocautomatic", ocautomatic), E::None, true,
     0},
};

} // namespace

#undef OMBRIX_KEY_LINE
#undef OMBRIX_KEY
#undef OMBRIX_KEY_TIGHT

// Each array converts to a span of all its entries. The arrays have static storage, so the spans
// stay valid for the whole program.
std::span<const FieldKey<Schicht<double>>> LayerKeys()
{
    return kLayerKeys;
}
std::span<const FieldKey<ElementLayerSystem>> ElementSystemKeys()
{
    return kElementSystemKeys;
}
std::span<const FieldKey<ElementLayer<double>>> ElementLayerKeys()
{
    return kElementLayerKeys;
}
std::span<const FieldKey<CGaussFunc>> GaussKeys()
{
    return kGaussKeys;
}
std::span<const FieldKey<TFitVariable>> FitVariableKeys()
{
    return kFitVariableKeys;
}
std::span<const FieldKey<CDataSet>> DataSetKeys()
{
    return kDataSetKeys;
}
// "energy" and "lambda" both point at the field lambda. On reading, "energy" converts its value (0
// taken as 1.0) and also sets data set 0's energy, while "lambda" sets the field directly.
// Whichever of the two lines comes later in a file therefore decides the value. Only
// "numberofpoints" and "evo_population" have a nonzero maxCount. For them the reader refuses a
// value outside 0 to 1<<20 or 0 to 1<<16 (for example, 2000000 points) and keeps the previous
// value. Entries with a null comment write no comment line. A false blankAfter joins the
// polarization key lines into one block.
std::span<const ScalarKey> ScalarKeys()
{
    return kScalarKeys;
}

} // namespace statefile
