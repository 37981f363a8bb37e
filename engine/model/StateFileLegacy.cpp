#include "engine/model/StateFileLegacy.h"

#include "engine/model/StateFile.h"
#include "engine/numbers/Units.h"

#include <string>

namespace statefile
{

namespace
{

bool IsWhite(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads values by position: words separated by any white space, line ends included. Every read
// fails once the stream has failed, so a loop over a count taken from the file ends at the end
// of the data, whatever the count says.
class PositionalReader
{
public:
    explicit PositionalReader(std::istream& in) : in_(in) {}

    // The end of the stream alone is no failure: the last word may end the file.
    bool ok() const { return !in_.fail(); }

    // Drops the rest of the current line, the line feed included.
    void Skip(int times = 1)
    {
        for (int i = 0; i < times && ok(); ++i) {
            std::string dropped;
            if (!ReadStateLine(in_, dropped))
                in_.setstate(std::ios::failbit);
        }
    }

    bool Word(std::string& word)
    {
        word.clear();
        if (!ok())
            return false;
        std::streambuf* buf = in_.rdbuf();
        int c = buf->sgetc();
        while (c != std::char_traits<char>::eof() && IsWhite(c)) {
            if (c == '\n')
                CountStateLineFeed(in_); // keeps the line numbers of later messages right
            c = buf->snextc();
        }
        while (c != std::char_traits<char>::eof() && !IsWhite(c)) {
            word.push_back(char(c));
            c = buf->snextc();
        }
        if (c == std::char_traits<char>::eof())
            in_.setstate(std::ios::eofbit);
        if (word.empty()) {
            in_.setstate(std::ios::failbit);
            return false;
        }
        return true;
    }

    bool Real(double& x)
    {
        return Number(x, [](std::string_view s, double& v) { return ParseStateReal(s, v); });
    }
    bool Int(int32_t& x)
    {
        return Number(x, [](std::string_view s, int32_t& v) { return ParseStateInt(s, v); });
    }
    bool Flag(bool& x)
    {
        return Number(x, [](std::string_view s, bool& v) { return ParseStateFlag(s, v); });
    }

    // A count of records: a negative count reads nothing.
    int32_t Count()
    {
        int32_t n = 0;
        if (!Int(n) || n < 0)
            return 0;
        return n;
    }

private:
    template <class T, class Parse> bool Number(T& x, Parse parse)
    {
        std::string word;
        if (!Word(word))
            return false;
        if (!parse(word, x)) {
            unreadable_ = true;
            in_.setstate(std::ios::failbit);
            return false;
        }
        return true;
    }

public:
    // True when a word was there but was no number of the wanted type.
    bool unreadable() const { return unreadable_; }

private:
    std::istream& in_;
    bool unreadable_ = false;
};

// z, material file name, delta, beta, ddelta, dbeta, sigma.
bool ReadLayerRecord(PositionalReader& r, Schicht<double>& layer)
{
    std::string name;
    if (!r.Real(layer.z) || !r.Word(name))
        return false;
    layer.layer_db = CString(name);
    return r.Real(layer.delta) && r.Real(layer.beta) && r.Real(layer.ddelta) &&
           r.Real(layer.dbeta) && r.Real(layer.sigma);
}

bool ReadGaussRecord(PositionalReader& r, int version, CGaussFunc& g)
{
    if (version == 3)
        return r.Real(g.delta) && r.Real(g.beta) && r.Real(g.variance) && r.Real(g.z) &&
               r.Flag(g.fit) && r.Flag(g.fita) && r.Flag(g.fitvar) && r.Flag(g.fitz) &&
               r.Flag(g.usespline) && r.Int(g.acoupling) && r.Int(g.varcoupling);
    bool dropped = false;
    if (!(r.Real(g.delta) && r.Real(g.variance) && r.Real(g.z) && r.Flag(g.fit) && r.Flag(g.fita) &&
          r.Flag(g.fitvar) && r.Flag(g.fitz) && r.Flag(dropped) && r.Flag(g.usespline)))
        return false;
    g.beta = g.delta;
    if (version == 2)
        return r.Int(g.acoupling) && r.Int(g.varcoupling);
    g.acoupling = -1;
    g.varcoupling = -1;
    return true;
}

} // namespace

// Records are appended as they are read, never allocated ahead from the count in the file: a
// count larger than the data that follows costs nothing.
bool ReadLegacyLayerBlock(std::istream& in, int version, CStateHandler& state)
{
    PositionalReader r(in);
    r.Skip();
    const int32_t n = r.Count();
    r.Skip(version == 1 ? 3 : 4);
    for (int32_t i = 0; i < n && r.ok(); ++i) {
        Schicht<double> layer;
        if (!ReadLayerRecord(r, layer))
            return !r.unreadable();
        state.layers.Add(layer);
    }
    if (version != 1)
        return !r.unreadable();
    r.Skip(2);
    for (int32_t i = 0; i < n && r.ok(); ++i) {
        int32_t dropped = 0;
        r.Int(dropped);
    }
    return !r.unreadable();
}

bool ReadLegacyGaussBlock(std::istream& in, int version, CStateHandler& state)
{
    PositionalReader r(in);
    r.Skip();
    const int32_t n = r.Count();
    r.Skip(6);
    for (int32_t i = 0; i < n && r.ok(); ++i) {
        CGaussFunc g;
        if (!ReadGaussRecord(r, version, g))
            return !r.unreadable();
        const int32_t m = r.Count();
        for (int32_t p = 0; p < m && r.ok(); ++p) {
            double x = 0.0;
            double y = 0.0;
            if (!r.Real(x) || !r.Real(y))
                break;
            g.spline.AddPoint(x, y);
        }
        state.gaussfunctions.Add(g);
        r.Skip(2);
    }
    return !r.unreadable();
}

bool ReadLegacyMeasurementBlock(std::istream& in, CStateHandler& state, const char* fileName)
{
    PositionalReader r(in);
    r.Skip();
    const int32_t n = r.Count();
    r.Skip(2);
    CDataSet set;
    for (int32_t i = 0; i < n && r.ok(); ++i) {
        double qz = 0.0;
        double r0 = 0.0;
        double a = 0.0;
        if (!r.Real(qz) || !r.Real(r0) || !r.Real(a))
            break;
        set.qz.Add(qz);
        set.R0.Add(r0);
        set.A.Add(a);
    }
    if (set.qz.IsEmpty())
        return !r.unreadable();
    set.energy = WavelengthToEnergy(&state.lambda);
    set.resolution = state.resolution;
    set.title = CString("data1");
    set.file = CString(fileName ? fileName : "");
    set.comment = CString("Measurement data from state file. (version 1)");
    state.datasets.Add(set);
    state.activedatasetindex = state.datasets.Count() - 1;
    return !r.unreadable();
}

} // namespace statefile
