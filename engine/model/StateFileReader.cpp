#include "engine/model/OpticalConstants.h"
#include "engine/model/StateFile.h"
#include "engine/model/StateFileKeys.h"
#include "engine/model/StateFileLegacy.h"
#include "engine/model/TextInput.h"
#include "engine/numbers/Units.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>

using namespace statefile;

namespace
{

enum class KeyKind {
    FileVersion,
    LayerVersion,
    ElementLayerVersion,
    MagneticVersion,
    FitVariableVersion,
    MeasurementDataVersion,
    Layer,
    LayerZ,
    LayerField,
    Element,
    ElementSystemField,
    ElementLayer,
    ElementLayerField,
    GaussFunction,
    GaussField,
    GaussSplineX,
    GaussSplineY,
    FitVariable,
    FitVariableField,
    Scalar,
    ScriptParameter,
    ScriptLine,
    DefaultScriptLine,
    ActiveDataSetIndex,
    DataSetNumber,
    DataSetLambda,
    DataSetField,
    DataSetCurve,
    MeasureMult,
    DeltaQz,
    FitMz,
    CalcMode,
    PiPolRatio,
};

struct KeyEntry {
    KeyKind kind;
    size_t index = 0;
};

using CurvePtr = CVector<double> CDataSet::*;
const std::pair<const char*, CurvePtr> kCurveKeys[] = {
    {"dataset_qz", &CDataSet::qz}, {"dataset_R0", &CDataSet::R0}, {"dataset_A", &CDataSet::A},
    {"dataset_Rp", &CDataSet::Rp}, {"dataset_Rm", &CDataSet::Rm}, {"dataset_eng", &CDataSet::eng},
};

const std::unordered_map<std::string_view, KeyEntry>& KeyTable()
{
    static const auto table = [] {
        std::unordered_map<std::string_view, KeyEntry> t;
        const std::pair<const char*, KeyKind> fixed[] = {
            {"fileversion", KeyKind::FileVersion},
            {"layerversion", KeyKind::LayerVersion},
            {"elementlayerversion", KeyKind::ElementLayerVersion},
            {"magneticversion", KeyKind::MagneticVersion},
            {"fitvariableversion", KeyKind::FitVariableVersion},
            {"measurementdataversion", KeyKind::MeasurementDataVersion},
            {"layer", KeyKind::Layer},
            {"layer_z", KeyKind::LayerZ},
            {"element", KeyKind::Element},
            {"el_layer", KeyKind::ElementLayer},
            {"gauss_function", KeyKind::GaussFunction},
            {"gauss_splinex", KeyKind::GaussSplineX},
            {"gauss_spliney", KeyKind::GaussSplineY},
            {"fit_variable", KeyKind::FitVariable},
            {"scriptparameters", KeyKind::ScriptParameter},
            {"scriptline", KeyKind::ScriptLine},
            {"defaultscriptline", KeyKind::DefaultScriptLine},
            {"activedatasetindex", KeyKind::ActiveDataSetIndex},
            {"datasetnumber", KeyKind::DataSetNumber},
            {"datasetlambda", KeyKind::DataSetLambda},
            {"measuremult", KeyKind::MeasureMult},
            {"deltaqz", KeyKind::DeltaQz},
            {"fitmz", KeyKind::FitMz},
            {"calcmode", KeyKind::CalcMode},
            {"pipolratio", KeyKind::PiPolRatio},
        };
        for (const auto& [key, kind] : fixed)
            t.emplace(key, KeyEntry{kind});
        auto add = [&t](auto keys, KeyKind kind) {
            for (size_t i = 0; i < keys.size(); ++i)
                t.emplace(keys[i].key, KeyEntry{kind, i});
        };
        add(LayerKeys(), KeyKind::LayerField);
        add(ElementSystemKeys(), KeyKind::ElementSystemField);
        add(ElementLayerKeys(), KeyKind::ElementLayerField);
        add(GaussKeys(), KeyKind::GaussField);
        add(FitVariableKeys(), KeyKind::FitVariableField);
        add(DataSetKeys(), KeyKind::DataSetField);
        const auto scalars = ScalarKeys();
        for (size_t i = 0; i < scalars.size(); ++i)
            t.emplace(scalars[i].field.key, KeyEntry{KeyKind::Scalar, i});
        for (size_t i = 0; i < std::size(kCurveKeys); ++i)
            t.emplace(kCurveKeys[i].first, KeyEntry{KeyKind::DataSetCurve, i});
        return t;
    }();
    return table;
}

// The spline evaluation pairs x[p] with y[p]; surplus points of either list are dropped. Returns
// whether the lists differed in length.
bool PairSplinePoints(TSplineFunc& spline)
{
    const int n = std::min(spline.x.Count(), spline.y.Count());
    const bool uneven = spline.x.Count() != spline.y.Count();
    spline.x.count = n;
    spline.y.count = n;
    return uneven;
}

class Reader
{
public:
    Reader(CStateHandler& state, const char* fileName, const StateFileOptions& options)
        : state_(state), fileName_(fileName), options_(options)
    {
    }

    // False when the file version is not "1" or the stream could not be read to its end.
    bool Run(std::istream& in)
    {
        in_ = &in;
        std::string key, value, raw;
        while (ParseKeyValueLine(in, key, value, raw)) {
            const auto& table = KeyTable();
            const auto it = table.find(key);
            if (it == table.end())
                continue;
            ++keysRead_;
            key_ = key;
            if (!Apply(it->second, in, value, raw)) {
                ReportUnlistedValueWarnings();
                return false;
            }
        }
        ReportUnlistedValueWarnings();
        // Only the end of the text ends the reading well: a state cut at a failed read or at a
        // line that is no text would look complete.
        if (StateLineTooLong(in)) {
            Message("Error: " + FileLabel() + " line " + std::to_string(StateLinesRead(in) + 1) +
                    " is longer than " + std::to_string(kMaxTextLineLength) +
                    " characters; the file is not read");
            return false;
        }
        if (in.bad())
            return false;
        Finish();
        return true;
    }

    // The key lines of known keys that Run met.
    long long KeysRead() const { return keysRead_; }

private:
    // One key line, handed to the reader of its section. False only for a file version other
    // than "1", which ends the reading.
    bool Apply(const KeyEntry& e, std::istream& in, const std::string& value,
               const std::string& raw)
    {
        switch (e.kind) {
        case KeyKind::FileVersion:
            return value == "1";
        case KeyKind::LayerVersion:
        case KeyKind::ElementLayerVersion:
        case KeyKind::MagneticVersion:
        case KeyKind::FitVariableVersion:
        case KeyKind::MeasurementDataVersion:
            ApplySectionStart(e.kind, in, value);
            break;
        case KeyKind::Layer:
        case KeyKind::LayerZ:
        case KeyKind::LayerField:
            ApplyLayerKey(e, value, raw);
            break;
        case KeyKind::Element:
        case KeyKind::ElementSystemField:
        case KeyKind::ElementLayer:
        case KeyKind::ElementLayerField:
            ApplyElementKey(e, value, raw);
            break;
        case KeyKind::GaussFunction:
        case KeyKind::GaussField:
        case KeyKind::GaussSplineX:
        case KeyKind::GaussSplineY:
            ApplyGaussKey(e, value, raw);
            break;
        case KeyKind::FitVariable:
        case KeyKind::FitVariableField:
            ApplyFitVariableKey(e, value, raw);
            break;
        case KeyKind::Scalar:
        case KeyKind::ScriptParameter:
        case KeyKind::ScriptLine:
        case KeyKind::DefaultScriptLine:
        case KeyKind::ActiveDataSetIndex:
            ApplySettingKey(e, value, raw);
            break;
        case KeyKind::DataSetNumber:
        case KeyKind::DataSetLambda:
        case KeyKind::DataSetField:
        case KeyKind::DataSetCurve:
            ApplyDataSetKey(e, value, raw);
            break;
        case KeyKind::MeasureMult:
        case KeyKind::DeltaQz:
        case KeyKind::FitMz:
        case KeyKind::CalcMode:
        case KeyKind::PiPolRatio:
            ApplyOlderLayoutKey(e.kind, value);
            break;
        }
        return true;
    }

    // The version keys that open a section: each empties what the section fills, and the older
    // layouts read their whole block here.
    void ApplySectionStart(KeyKind kind, std::istream& in, const std::string& value)
    {
        CStateHandler& s = state_;
        switch (kind) {
        case KeyKind::LayerVersion: {
            int32_t v = 0;
            if (Number(value, v))
                layerVersion_ = v;
            s.layers.Clear();
            if ((v == 1 || v == 2) && !ReadLegacyLayerBlock(in, v, s))
                WarnUnreadableBlock();
            break;
        }
        case KeyKind::ElementLayerVersion:
            s.elementsystems.Clear();
            break;
        case KeyKind::MagneticVersion:
            s.gaussfunctions.Clear();
            gaussCount_ = 0;
            if ((value == "1" || value == "2" || value == "3") &&
                !ReadLegacyGaussBlock(in, value[0] - '0', s))
                WarnUnreadableBlock();
            break;
        case KeyKind::FitVariableVersion:
            s.fitvariables.Clear();
            break;
        case KeyKind::MeasurementDataVersion: {
            s.datasets.Clear();
            CDataSet set0;
            set0.energy = WavelengthToEnergy(&s.lambda);
            set0.title = CString("Empty");
            set0.comment = CString("This Dataset contains no data.");
            s.datasets.Add(set0);
            if (value == "1" && !ReadLegacyMeasurementBlock(in, s, fileName_))
                WarnUnreadableBlock();
            break;
        }
        default:
            break;
        }
    }

    void ApplyLayerKey(const KeyEntry& e, const std::string& value, const std::string& raw)
    {
        CVector<Schicht<double>>& layers = state_.layers;
        switch (e.kind) {
        case KeyKind::Layer:
            layers.Add(Schicht<double>());
            break;
        case KeyKind::LayerZ:
            if (!layers.IsEmpty())
                Number(value, layers.Last().z);
            break;
        case KeyKind::LayerField:
            if (e.index == 0) // "layer_d"
                thicknessSeen_ = true;
            if (!layers.IsEmpty())
                SetField(LayerKeys()[e.index], layers.Last(), value, raw);
            break;
        default:
            break;
        }
    }

    void ApplyElementKey(const KeyEntry& e, const std::string& value, const std::string& raw)
    {
        CVector<ElementLayerSystem>& systems = state_.elementsystems;
        switch (e.kind) {
        case KeyKind::Element: {
            ElementLayerSystem system;
            system.element = CString(StateTextValue(raw));
            systems.Add(system);
            break;
        }
        case KeyKind::ElementSystemField:
            if (!systems.IsEmpty())
                SetField(ElementSystemKeys()[e.index], systems.Last(), value, raw);
            break;
        case KeyKind::ElementLayer:
            if (!systems.IsEmpty())
                systems.Last().layers.Add(ElementLayer<double>());
            break;
        case KeyKind::ElementLayerField:
            if (!systems.IsEmpty() && !systems.Last().layers.IsEmpty())
                SetField(ElementLayerKeys()[e.index], systems.Last().layers.Last(), value, raw);
            break;
        default:
            break;
        }
    }

    // A gauss function is collected whole and appended when the next one begins or at the end.
    void ApplyGaussKey(const KeyEntry& e, const std::string& value, const std::string& raw)
    {
        switch (e.kind) {
        case KeyKind::GaussFunction:
            AppendPendingGauss();
            pendingGauss_ = CGaussFunc();
            ++gaussCount_;
            break;
        case KeyKind::GaussField:
            SetField(GaussKeys()[e.index], pendingGauss_, value, raw);
            break;
        case KeyKind::GaussSplineX:
        case KeyKind::GaussSplineY:
            (e.kind == KeyKind::GaussSplineX ? pendingGauss_.spline.x : pendingGauss_.spline.y)
                .Add(PointValue(value, "the spline passes over it"));
            break;
        default:
            break;
        }
    }

    void ApplyFitVariableKey(const KeyEntry& e, const std::string& value, const std::string& raw)
    {
        CVector<TFitVariable>& variables = state_.fitvariables;
        if (e.kind == KeyKind::FitVariable) {
            // The template of a variable read from a file: step 0.1, no kind until "fit_id".
            TFitVariable v;
            v.delta = 0.1;
            v.kind = -1;
            variables.Add(v);
        } else if (!variables.IsEmpty()) {
            SetField(FitVariableKeys()[e.index], variables.Last(), value, raw);
        }
    }

    // The scalar settings, the script parameters and lines, and the active data set's index.
    void ApplySettingKey(const KeyEntry& e, const std::string& value, const std::string& raw)
    {
        CStateHandler& s = state_;
        switch (e.kind) {
        case KeyKind::Scalar:
            ApplyScalar(ScalarKeys()[e.index], value, raw);
            break;
        case KeyKind::ScriptParameter: {
            double x = 0.0;
            if (Number(value, x))
                s.scriptparameters.Add(x);
            break;
        }
        case KeyKind::ScriptLine:
            s.scriptline.Add(CString(StateScriptValue(raw)));
            break;
        case KeyKind::DefaultScriptLine:
            s.defaultscriptline.Add(CString(StateScriptValue(raw)));
            break;
        case KeyKind::ActiveDataSetIndex:
            // Kept as read: every user checks the index against the sets before it uses it.
            Number(value, s.activedatasetindex);
            break;
        default:
            break;
        }
    }

    // A data set is collected whole and appended when the next one begins or at the end.
    void ApplyDataSetKey(const KeyEntry& e, const std::string& value, const std::string& raw)
    {
        switch (e.kind) {
        case KeyKind::DataSetNumber:
            AppendPendingSet();
            pendingSet_ = CDataSet();
            pendingSet_.multiplicator = legacyMultiplicator_;
            pendingSet_.qztranslation = legacyQzShift_;
            pendingBegun_ = true;
            break;
        case KeyKind::DataSetLambda: {
            double lambda = 0.0;
            if (Number(value, lambda))
                pendingSet_.energy = WavelengthToEnergyValue(lambda);
            break;
        }
        case KeyKind::DataSetField:
            SetField(DataSetKeys()[e.index], pendingSet_, value, raw);
            break;
        case KeyKind::DataSetCurve:
            (pendingSet_.*kCurveKeys[e.index].second).Add(PointValue(value, "not compared"));
            break;
        default:
            break;
        }
    }

    // Keys of the older layouts that set something of the current state.
    void ApplyOlderLayoutKey(KeyKind kind, const std::string& value)
    {
        CStateHandler& s = state_;
        switch (kind) {
        case KeyKind::MeasureMult:
            Number(value, legacyMultiplicator_);
            break;
        case KeyKind::DeltaQz:
            Number(value, legacyQzShift_);
            break;
        case KeyKind::FitMz: {
            int32_t v = 0;
            if (Number(value, v))
                s.magnetizationmode = v != 0 ? 2 : 0;
            break;
        }
        case KeyKind::CalcMode: {
            int32_t v = 0;
            if (!Number(value, v))
                break;
            s.layersegmentationmode = v;
            if (v == 2) {
                s.magnetizationmode = 2;
                s.layersegmentationmode = 1;
            }
            break;
        }
        case KeyKind::PiPolRatio: {
            double p = 0.0;
            if (Number(value, p))
                s.polarization.SetFromPiRatio(p);
            break;
        }
        default:
            break;
        }
    }

    void ApplyScalar(const ScalarKey& k, const std::string& value, const std::string& raw)
    {
        CStateHandler& s = state_;
        switch (k.effect) {
        case ScalarEffect::Energy: {
            double e = 0.0;
            if (!Number(value, e))
                return;
            if (e == 0.0)
                e = 1.0;
            s.lambda = EnergyToWavelength(e);
            if (!s.datasets.IsEmpty())
                s.datasets[0].energy = e;
            return;
        }
        case ScalarEffect::Scattering:
            if (!options_.scatteringKey)
                return;
            break;
        default:
            break;
        }
        if (k.maxCount > 0) {
            int32_t n = 0;
            const bool read = Number(value, n, false);
            if (read && n >= 0 && n <= k.maxCount)
                *std::get<int32_t*>(k.field.ref(s)) = n;
            else
                WarnRefused(value, " is not a count from 0 to " + std::to_string(k.maxCount));
            return;
        }
        // The effects below belong to a value that was read; a refused value changes nothing.
        if (!SetField(k.field, s, value, raw))
            return;
        switch (k.effect) {
        case ScalarEffect::Mode:
            if (s.mode == 1)
                s.selectedelement = 0;
            break;
        case ScalarEffect::Lambda:
            if (s.lambda == 0.0)
                s.lambda = 1.0;
            break;
        case ScalarEffect::Resolution:
            if (!s.datasets.IsEmpty())
                s.datasets[0].resolution = s.resolution;
            break;
        default:
            break;
        }
    }

    // A field of a record: a value that is not a number of the field's type leaves the field as
    // it was (false).
    template <class R>
    bool SetField(const FieldKey<R>& k, R& record, const std::string& value, const std::string& raw)
    {
        return std::visit(Overloaded{[&](double* p) { return Number(value, *p); },
                                     [&](int32_t* p) { return Number(value, *p); },
                                     [&](uint32_t* p) { return Number(value, *p); },
                                     [&](bool* p) { return Number(value, *p); },
                                     [&](CString* p) {
                                         *p = CString(StateTextValue(raw));
                                         return true;
                                     }},
                          k.ref(record));
    }

    static bool Parse(const std::string& v, double& x, std::size_t* n)
    {
        return ParseStateReal(v, x, n);
    }
    static bool Parse(const std::string& v, int32_t& x, std::size_t* n)
    {
        return ParseStateInt(v, x, n);
    }
    static bool Parse(const std::string& v, uint32_t& x, std::size_t* n)
    {
        return ParseStateUnsigned(v, x, n);
    }
    static bool Parse(const std::string& v, bool& x, std::size_t* n)
    {
        return ParseStateFlag(v, x, n);
    }
    static std::string NumberText(double x) { return FormatStateReal(x); }
    static std::string NumberText(int32_t x) { return std::to_string(x); }
    static std::string NumberText(uint32_t x) { return std::to_string(x); }
    static std::string NumberText(bool x) { return x ? "1" : "0"; }

    // The value of a numeric key, read from its start as the format reads it (false, leaving `x`
    // as it was, when it does not start with a number). A value whose text is not wholly a number
    // is named with what was read: "80,9" is read as 80, and without a word the state would be
    // computed on numbers that are not the file's. `warnUnreadable` false: the caller names a
    // value that gives no number itself.
    template <class N> bool Number(const std::string& value, N& x, bool warnUnreadable = true)
    {
        std::size_t used = 0;
        const bool read = Parse(value, x, &used);
        if (!read) {
            if (warnUnreadable)
                WarnRefused(value, " cannot be read");
        } else if (used < value.size()) {
            // The first characters the number left out, as they stand in the value.
            const bool decimalComma = value[used] == ',' && used + 1 < value.size() &&
                                      value[used + 1] >= '0' && value[used + 1] <= '9';
            WarnValue(key_ + " = " + EchoedValue(value) + " is not wholly a number; read as " +
                      NumberText(x) +
                      (decimalComma ? " (numbers in state files take a decimal point, not a "
                                      "comma)"
                                    : ""));
        }
        return read;
    }

    // A value of a list whose entries belong to points by their place (a data-set curve, a
    // spline list). One that cannot be read keeps its place as NaN: left out, it would move every
    // later value of its list to the point before, against the values of the other lists.
    // `fate` says what the users of the list do with such a point.
    double PointValue(const std::string& value, const char* fate)
    {
        double x = 0.0;
        if (!Number(value, x, false)) {
            WarnValue(key_ + " = " + EchoedValue(value) +
                      " cannot be read; the point is kept as nan and " + fate);
            x = std::numeric_limits<double>::quiet_NaN();
        }
        return x;
    }

    std::string FileLabel() const
    {
        return fileName_ != nullptr ? std::string(fileName_) : std::string("state file");
    }

    void Message(const std::string& text)
    {
        if (options_.messages != nullptr)
            options_.messages->push_back(text);
        else
            std::fprintf(stderr, "%s\n", text.c_str());
    }

    // A value of the current key line that was not taken: the field keeps its previous value.
    void WarnRefused(const std::string& value, const std::string& why)
    {
        WarnValue(key_ + " = " + EchoedValue(value) + why + "; the value is not used");
    }

    // A value as a warning repeats it: at most kEchoedCharacters of it, each control character and
    // NUL written as an escape. A warning is a line of a terminal or of the GUI's list: a value of
    // megabytes would flood it, and a raw escape sequence would act on the terminal.
    static constexpr std::size_t kEchoedCharacters = 80;
    static std::string EchoedValue(const std::string& value)
    {
        std::string echo;
        std::size_t shown = std::min(value.size(), kEchoedCharacters);
        // A cut falls between characters, not inside a UTF-8 sequence.
        while (shown > 0 && shown < value.size() && (value[shown] & 0xC0) == 0x80)
            --shown;
        for (std::size_t i = 0; i < shown; ++i) {
            const unsigned char c = static_cast<unsigned char>(value[i]);
            if (c == '\\') {
                echo += "\\\\";
            } else if (c == '\t') {
                echo += "\\t";
            } else if (c == '\r') {
                echo += "\\r";
            } else if (c < 0x20 || c == 0x7f) {
                static const char kHex[] = "0123456789abcdef";
                echo += "\\x";
                echo += kHex[c >> 4];
                echo += kHex[c & 15];
            } else {
                echo += char(c);
            }
        }
        if (shown < value.size()) {
            // Characters, not bytes: a UTF-8 continuation byte adds none.
            const auto characters = std::count_if(value.begin(), value.end(),
                                                  [](char c) { return (c & 0xC0) != 0x80; });
            echo += "... (" + std::to_string(characters) + " characters)";
        }
        return echo;
    }

    // The warnings about values: the first kValueWarningLines as lines naming the file and the
    // line, the others only counted (a file written with decimal commas would give one per
    // number).
    static constexpr int kValueWarningLines = 10;
    void WarnValue(const std::string& what)
    {
        if (++valueWarnings_ <= kValueWarningLines)
            Message("Warning: " + FileLabel() + " line " + std::to_string(StateLinesRead(*in_)) +
                    ": " + what);
    }
    void ReportUnlistedValueWarnings()
    {
        if (valueWarnings_ > kValueWarningLines)
            Message("Warning: " + FileLabel() + ": " +
                    std::to_string(valueWarnings_ - kValueWarningLines) +
                    " more values that are not wholly numbers are not listed");
        valueWarnings_ = 0;
    }

    // A number of an older layout's positional block could not be read: the block and the reading
    // of the file end there, as at its end.
    void WarnUnreadableBlock()
    {
        Message("Warning: " + FileLabel() + " line " + std::to_string(StateLinesRead(*in_) + 1) +
                ": a value of the " + key_ +
                " block cannot be read; the rest of the file is not used");
    }

    void AppendPendingGauss()
    {
        if (gaussCount_ == 0)
            return;
        // A line missing or one too many: the pairs after it cannot be told apart by point, and
        // the spline keeps the pairs both lists hold, which is named.
        const int xs = pendingGauss_.spline.x.Count();
        const int ys = pendingGauss_.spline.y.Count();
        if (PairSplinePoints(pendingGauss_.spline))
            Message("Warning: " + FileLabel() + ": gauss function " +
                    std::to_string(state_.gaussfunctions.Count() + 1) + " holds " +
                    std::to_string(xs) + " gauss_splinex values and " + std::to_string(ys) +
                    " gauss_spliney values; the spline keeps the first " +
                    std::to_string(std::min(xs, ys)) + " pairs");
        state_.gaussfunctions.Add(pendingGauss_);
    }

    // A set that a "datasetnumber" key began is kept even without points, so that saving and
    // loading keeps every set and the index of every set after it.
    void AppendPendingSet()
    {
        if (!pendingBegun_ && pendingSet_.qz.IsEmpty())
            return;
        DropUnmatchedCurves(pendingSet_, state_.datasets.Count());
        state_.datasets.Add(pendingSet_);
    }

    // A curve whose count differs from that of qz (a line missing or one too many) would be read
    // outside its end by every user that walks the qz points, and its values could not be told
    // apart by point: the set keeps only the curves that match, and each one dropped is named.
    void DropUnmatchedCurves(CDataSet& set, int index)
    {
        for (const auto& [key, curve] : kCurveKeys) {
            const int count = (set.*curve).Count();
            if (count == 0 || count == set.qz.Count())
                continue; // a set need not hold every curve
            Message("Warning: " + FileLabel() + ": data set " + std::to_string(index) + " holds " +
                    std::to_string(count) + " " + key + " values for " +
                    std::to_string(set.qz.Count()) + " dataset_qz values; the curve is dropped");
            (set.*curve).Clear();
        }
    }

    void Finish()
    {
        CStateHandler& s = state_;
        AppendPendingSet();
        AppendPendingGauss();
        s.selectedgauss = 0;
        ApplyMagnetoOpticTensors(s);
        // The current layout saves thicknesses; old layouts (version 3 and before, without
        // "layer_d") saved the depths z. A file without "layerversion" is taken as current.
        const bool depthsFromThickness =
            thicknessSeen_ || !layerVersion_.has_value() || *layerVersion_ > 3;
        for (int i = 1; i < s.layers.Count(); ++i) {
            if (depthsFromThickness)
                s.layers[i].z = s.layers[i - 1].z + s.layers[i].d;
            else
                s.layers[i].d = s.layers[i].z - s.layers[i - 1].z;
        }
    }

    CStateHandler& state_;
    std::istream* in_ = nullptr;
    std::string key_; // of the key line being applied
    const char* fileName_;
    const StateFileOptions& options_;
    CDataSet pendingSet_;
    bool pendingBegun_ = false;
    CGaussFunc pendingGauss_;
    // Number of "gauss_function" keys since the last "magneticversion"; counted here rather than
    // in the caller's `selectedgauss`, whose front-end value says nothing about this file.
    int64_t gaussCount_ = 0;
    bool thicknessSeen_ = false;
    std::optional<int32_t> layerVersion_;
    double legacyMultiplicator_ = 1.0;
    double legacyQzShift_ = 0.0;
    int64_t valueWarnings_ = 0;
    long long keysRead_ = 0;
};

} // namespace

bool ReadStateStream(CStateHandler& state, std::istream& in, const char* fileName,
                     const StateFileOptions& options)
{
    // All work happens on a copy: a file that fails leaves the caller's state as it was. An
    // allocation that fails is a failure of the reading, not an exception for the caller.
    try {
        CStateHandler work(state);
        work.scriptparameters.Clear();
        work.scriptline.Clear();
        work.defaultscriptline.Clear();
        work.occamq = 0.0;
        Reader reader(work, fileName, options);
        const bool read = reader.Run(in);
        if (options.report != nullptr) {
            options.report->keysRead = reader.KeysRead();
            options.report->loneCarriageReturn = StateLoneCarriageReturn(in);
        }
        if (!read)
            return false;
        state = std::move(work);
        return true;
    } catch (...) {
        return false;
    }
}

bool ReadStateFile(CStateHandler& state, const char* fileName, const StateFileOptions& options)
{
    if (fileName == nullptr)
        return false;
    const auto report = [&options](const std::string& text) {
        if (options.messages != nullptr)
            options.messages->push_back(text);
        else
            std::fprintf(stderr, "%s\n", text.c_str());
    };
    try {
        // A folder, a device or a pipe is no state file: /dev/zero would be one endless line.
        TextFileBuffer buffer;
        switch (buffer.Open(fileName)) {
        case TextFileBuffer::OpenResult::Missing:
        case TextFileBuffer::OpenResult::Unopenable:
            return false;
        case TextFileBuffer::OpenResult::NotRegular:
            report("Error: " + std::string(fileName) + " is not a regular file");
            return false;
        case TextFileBuffer::OpenResult::Opened:
            break;
        }
        std::istream in(&buffer);
        const bool read = ReadStateStream(state, in, fileName, options);
        if (buffer.ReadError() != 0) {
            report("Error: " + std::string(fileName) +
                   " could not be read: " + std::strerror(buffer.ReadError()));
            return false;
        }
        return read;
    } catch (...) {
        return false;
    }
}

bool ReadNamedStateFile(CStateHandler& state, const char* fileName,
                        std::vector<std::string>& refusal, const StateFileOptions& options)
{
    refusal.clear();
    try {
        StateFileReport report;
        StateFileOptions withReport = options;
        withReport.report = &report;
        CStateHandler work(state);
        const bool read = ReadStateFile(work, fileName, withReport);
        if (options.report != nullptr)
            *options.report = report;
        if (!read)
            return false;
        if (report.keysRead == 0) {
            const std::string name(fileName);
            refusal.push_back("Error: no key was read from " + name + "; it is no state file");
            if (report.loneCarriageReturn)
                refusal.push_back("Error: " + name +
                                  " holds carriage returns without line feeds, which end no line "
                                  "of a state file");
            return false;
        }
        state = std::move(work);
        return true;
    } catch (...) {
        refusal.clear();
        return false;
    }
}
