#include "engine/model/StateFile.h"
#include "engine/model/StateFileKeys.h"
#include "engine/numbers/Units.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace statefile;

namespace
{

class TextBuilder
{
public:
    std::string text;

    void Line(std::string_view literal = {})
    {
        text += literal;
        text += '\n';
    }
    void Real(std::string_view literal, double x) { Raw(literal, FormatStateReal(x)); }
    void Int(std::string_view literal, int64_t x)
    {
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
        if (k.effect == ScalarEffect::Scattering && !options.scatteringKey)
            continue;
        if (k.comment)
            b.Line(k.comment);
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
    const std::pair<const char*, Curve> curves[] = {
        {"  dataset_R0 = ", &CDataSet::R0},   {"  dataset_A = ", &CDataSet::A},
        {"  dataset_Rp = ", &CDataSet::Rp},   {"  dataset_Rm = ", &CDataSet::Rm},
        {"  dataset_eng = ", &CDataSet::eng},
    };
    b.Line("# measurement data");
    b.Line("measurementdataversion = 2");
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

// A name beside the target that no other writer of this process uses at the same time.
std::string TemporaryName(const std::string& target)
{
    static std::atomic<unsigned> counter{0};
    return target + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
}

// The file a save replaces: a symbolic link is followed, so that the save updates the file it
// points to (as writing in place would) rather than replacing the link by a regular file. A
// dangling link is replaced.
std::string ReplacedFile(const char* fileName)
{
    struct stat st = {};
    if (::lstat(fileName, &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* resolved = ::realpath(fileName, nullptr)) {
            std::string target(resolved);
            std::free(resolved);
            return target;
        }
    }
    return fileName;
}

bool WriteAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        text.remove_prefix(size_t(n));
    }
    return true;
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
    return std::move(b.text);
}

bool WriteStateFile(const CStateHandler& state, const char* fileName,
                    const StateFileOptions& options)
{
    if (fileName == nullptr || *fileName == '\0')
        return false;
    try {
        // A file that exists but may not be written stays as it is, as it would if it were
        // opened for writing in place.
        if (::access(fileName, F_OK) == 0 && ::access(fileName, W_OK) != 0)
            return false;
        const std::string text = StateFileText(state, options);
        const std::string target = ReplacedFile(fileName);
        // The text goes to a new file in the target's folder and replaces the target by a
        // rename, which is atomic within one file system: a failure at any point leaves the old
        // file as it was, and a reader never sees half a file.
        std::string temp;
        int fd = -1;
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            temp = TemporaryName(target);
            fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST)
                return false;
        }
        if (fd < 0)
            return false;
        bool ok = WriteAll(fd, text);
        // A file that is replaced keeps its permissions.
        struct stat old = {};
        if (ok && ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
            ::fchmod(fd, old.st_mode & 07777);
        ok = ok && ::fsync(fd) == 0;
        ok = (::close(fd) == 0) && ok;
        ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
        if (!ok)
            ::unlink(temp.c_str());
        return ok;
    } catch (...) {
        return false;
    }
}
