/*
 * Renders a state as the line-by-line text of a state file and writes that text through a file
 * replacement. A TextBuilder collects "key = value" lines into one string. Each Write function
 * adds one section, in a fixed order: layers, element systems, gauss functions, fit variables,
 * scalars, scripts, data sets. Most fields come from walking the StateFileKeys tables over a
 * record. The whole text is built in memory before ReplaceFile is called, so an exception while
 * building means the file is never opened.
 */
#include "engine/model/FileReplacement.h"
#include "engine/model/StateFile.h"
#include "engine/model/StateFileKeys.h"
#include "engine/numbers/Units.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string_view>

using namespace statefile;

namespace
{

class TextBuilder
{
public:
    // The text built so far; every method appends to it, and each method ends its entry with a
    // line feed.
    std::string text;

    // Called with no argument it writes an empty line, which separates records and sections.
    void Line(std::string_view literal = {})
    {
        text += literal;
        text += '\n';
    }
    void Real(std::string_view literal, double x) { Raw(literal, FormatStateReal(x)); }
    void Int(std::string_view literal, int64_t x)
    {
        // 24 bytes hold any int64_t in decimal (at most 20 characters, sign included), so to_chars
        // cannot run out of room and r.ptr always ends the digits.
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, x);
        Raw(literal, std::string_view(buf, size_t(r.ptr - buf)));
    }
    void Text(std::string_view literal, const CString& s)
    {
        Raw(literal, EscapeStateText(s.View()));
    }
    void Raw(std::string_view literal, std::string_view value)
    {
        text += literal;
        text += value;
        text += '\n';
    }

    // k.cref yields a variant holding a pointer to one member of the record, and the visitor picks
    // the writer by the member's type. Both integer widths go through Int, a bool is written as 0
    // or 1, and a CString is escaped.
    template <class R> void Field(const FieldKey<R>& k, const R& record)
    {
        std::visit(Overloaded{[&](const double* p) { Real(k.line, *p); },
                              [&](const int32_t* p) { Int(k.line, *p); },
                              [&](const uint32_t* p) { Int(k.line, *p); },
                              [&](const bool* p) { Int(k.line, *p ? 1 : 0); },
                              [&](const CString* p) { Text(k.line, *p); }},
                   k.cref(record));
    }
    template <class R> void Fields(std::span<const FieldKey<R>> keys, const R& record)
    {
        for (const FieldKey<R>& k : keys)
            Field(k, record);
    }
};

void WriteLayers(TextBuilder& b, const CStateHandler& s)
{
    b.Line("# layer configuration");
    b.Line("layerversion = 3");
    // Layers are numbered from 0, both in the comment line and in the " layer = " line, while
    // gauss functions and fit variables below are numbered from 1.
    for (int i = 0; i < s.layers.Count(); ++i) {
        b.Int("# layer ", i);
        b.Int(" layer = ", i);
        b.Fields(LayerKeys(), s.layers[i]);
        b.Line();
    }
    b.Line();
}

void WriteElementSystems(TextBuilder& b, const CStateHandler& s)
{
    b.Line("# element configuration");
    b.Line("elementlayerversion = 1");
    // Element systems are written with no blank line between them or after the section.
    for (const ElementLayerSystem& system : s.elementsystems) {
        b.Text(" element = ", system.element);
        b.Fields(ElementSystemKeys(), system);
        for (int j = 0; j < system.layers.Count(); ++j) {
            b.Int("  el_layer = ", j);
            b.Fields(ElementLayerKeys(), system.layers[j]);
        }
    }
}

void WriteGaussFunctions(TextBuilder& b, const CStateHandler& s)
{
    b.Line("# magnetic configuration with gauss");
    b.Line("magneticversion = 4");
    for (int k = 0; k < s.gaussfunctions.Count(); ++k) {
        const CGaussFunc& g = s.gaussfunctions[k];
        b.Int("# gauss function ", k + 1);
        b.Int(" gauss_function = ", k + 1);
        b.Fields(GaussKeys(), g);
        // The point count comes from x alone, so y values beyond the count of x are never written.
        const int points = g.spline.x.Count();
        b.Int(" gauss_splinepoints= ", points);
        for (int p = 0; p < points; ++p) {
            b.Real("  gauss_splinex = ", g.spline.x[p]);
            // y is written only where it exists: a spline with fewer values than positions is
            // not read outside its list.
            if (p < g.spline.y.Count())
                b.Real("  gauss_spliney = ", g.spline.y[p]);
        }
        b.Line();
    }
    b.Line();
}

void WriteFitVariables(TextBuilder& b, const CStateHandler& s)
{
    b.Line("# fit variables");
    b.Line("fitvariableversion = 1");
    for (int k = 0; k < s.fitvariables.Count(); ++k) {
        const TFitVariable& v = s.fitvariables[k];
        // Only kinds 0 to 13 are passed to FitVariableKindName; a variable of any other kind is
        // written without its name comment.
        if (v.kind >= 0 && v.kind <= 13) {
            std::string comment = "# ";
            comment += FitVariableKindName(v.kind);
            b.Line(comment);
        }
        b.Int(" fit_variable = ", k + 1);
        b.Fields(FitVariableKeys(), v);
        b.Line();
    }
    b.Line();
    b.Line();
}

void WriteScalars(TextBuilder& b, const CStateHandler& s, const StateFileOptions& options)
{
    for (const ScalarKey& k : ScalarKeys()) {
        // Keys with the Scattering effect are left out entirely unless options.scatteringKey is
        // set.
        if (k.effect == ScalarEffect::Scattering && !options.scatteringKey)
            continue;
        if (k.comment)
            b.Line(k.comment);
        // An Energy key is not read from a stored field: its value is derived from lambda by
        // WavelengthToEnergy at the time of writing.
        if (k.effect == ScalarEffect::Energy)
            b.Real(k.field.line, WavelengthToEnergy(&s.lambda));
        else
            b.Field(k.field, s);
        if (k.blankAfter)
            b.Line();
    }
}

void WriteScripts(TextBuilder& b, const CStateHandler& s)
{
    b.Line("# script parameters");
    for (double p : s.scriptparameters)
        b.Real("scriptparameters = ", p);
    // A script line that holds line feeds is written as one key line per part: each part would
    // otherwise start a line of its own that the reader takes for a key line or skips. Carriage
    // returns are dropped by the reader anyway.
    auto writeLines = [&b](std::string_view literal, const CVector<CString>& lines) {
        for (const CString& line : lines) {
            std::string_view rest = line.View();
            while (true) {
                const size_t lf = rest.find('\n');
                // substr with npos takes the rest, so the last part is written whole. For example
                // "a\r\nb" becomes "scriptline = a" and "scriptline = b", and a trailing line feed
                // yields a final empty key line.
                std::string part(rest.substr(0, lf));
                std::erase(part, '\r');
                b.Raw(literal, part);
                if (lf == std::string_view::npos)
                    break;
                rest.remove_prefix(lf + 1);
            }
        }
    };
    b.Line("# script before calculation");
    writeLines("scriptline = ", s.scriptline);
    b.Line();
    b.Line("# default script");
    writeLines("defaultscriptline = ", s.defaultscriptline);
    b.Line();
    b.Line("# active data set index");
    b.Int("activedatasetindex = ", s.activedatasetindex);
}

void WriteDataSets(TextBuilder& b, const CStateHandler& s)
{
    using Curve = CVector<double> CDataSet::*;
    // Each curve is given by its key text and a member pointer, so one loop writes whichever
    // curves match qz in length.
    const std::pair<const char*, Curve> curves[] = {
        {"  dataset_R0 = ", &CDataSet::R0},   {"  dataset_A = ", &CDataSet::A},
        {"  dataset_Rp = ", &CDataSet::Rp},   {"  dataset_Rm = ", &CDataSet::Rm},
        {"  dataset_eng = ", &CDataSet::eng},
    };
    b.Line("# measurement data");
    b.Line("measurementdataversion = 2");
    // Index 0 is skipped; the state's header names that entry the calculation set, so only the
    // measured sets are written, numbered from 1.
    for (int n = 1; n < s.datasets.Count(); ++n) {
        const CDataSet& set = s.datasets[n];
        b.Int("# dataset ", n);
        b.Int("datasetnumber = ", n);
        b.Fields(DataSetKeys(), set);
        const int points = set.qz.Count();
        b.Int(" datasetpoints = ", uint32_t(points));
        for (int p = 0; p < points; ++p) {
            b.Real("  dataset_qz = ", set.qz[p]);
            // Only curves that keep the data set's invariant (as many entries as qz) are
            // indexed by the qz points.
            for (const auto& [literal, curve] : curves)
                if ((set.*curve).Count() == points)
                    b.Real(literal, (set.*curve)[p]);
        }
        b.Line();
    }
}

} // namespace

std::string StateFileText(const CStateHandler& s, const StateFileOptions& options)
{
    TextBuilder b;
    b.Line("# Complete Status of Ombrix");
    b.Line("# File Version");
    b.Line("fileversion = 1");
    b.Line();
    WriteLayers(b, s);
    WriteElementSystems(b, s);
    WriteGaussFunctions(b, s);
    WriteFitVariables(b, s);
    WriteScalars(b, s, options);
    WriteScripts(b, s);
    WriteDataSets(b, s);
    // Moving the builder's string out returns the text without copying it.
    return std::move(b.text);
}

bool WriteStateFile(const CStateHandler& state, const char* fileName,
                    const StateFileOptions& options)
{
    // Any exception, from building the text (such as a failed allocation) or from the replacement,
    // becomes a false result.
    try {
        const std::string text = StateFileText(state, options);
        return ReplaceFile(fileName, [&text](std::FILE* file) {
            // The callback succeeds only when fwrite took every byte of the text.
            return std::fwrite(text.data(), 1, text.size(), file) == text.size();
        });
    } catch (...) {
        return false;
    }
}
