#include "engine/model/OpticalConstants.h"
#include "engine/model/TextInput.h"

#include "engine/numbers/CLocale.h"
#include "engine/numbers/NumberTraits.h"

#include <complex>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

namespace
{

// ScanNumbers found a number followed directly by a comma: a decimal comma ("0,5"), or commas
// between columns. Either would otherwise read as a number cut short and zeros after it.
constexpr int kCommaAfterNumber = -1;

// Reads up to `n` numbers from `text` into `out` as a chain of "%lf" conversions separated by
// optional white space would, in the C locale (table files use a decimal point whatever the
// locale of the process): each conversion skips leading white space, and reading stops at
// the first text that is no number. Returns how many numbers were read, or kCommaAfterNumber;
// the rest of `out` is left as it was.
int ScanNumbers(const char* text, double* out, int n)
{
    const locale_t c = CLocale();
    const char* p = text;
    for (int i = 0; i < n; ++i) {
        char* end = nullptr;
        const double value = strtod_l(p, &end, c);
        if (end == p)
            return i;
        if (*end == ',')
            return kCommaAfterNumber;
        out[i] = value;
        p = end;
    }
    return n;
}

// The text of the number at the start of `line` up to the next blank, for messages.
std::string FirstWordWithComma(const std::string& line, int n)
{
    // The word that holds the comma: scan the same way as ScanNumbers.
    const locale_t c = CLocale();
    const char* p = line.c_str();
    for (int i = 0; i < n; ++i) {
        char* end = nullptr;
        strtod_l(p, &end, c);
        if (end == p)
            break;
        if (*end == ',') {
            while (*p == ' ' || *p == '\t')
                ++p;
            const char* stop = end;
            while (*stop != '\0' && *stop != ' ' && *stop != '\t')
                ++stop;
            return std::string(p, stop);
        }
        p = end;
    }
    return {};
}

void ReportComma(const std::string& fileName, int number, const std::string& line, int n)
{
    std::fprintf(stderr,
                 "Error: %s line %i: a comma follows a number in \"%s\"; numbers are read with a "
                 "decimal point and columns separated by blanks, the table is not used\n",
                 fileName.c_str(), number, FirstWordWithComma(line, n).c_str());
}

// One line of a table file: the line without its line feed and without a carriage return that
// ends it (files written on Windows read the same). Returns true when it is a data line: at least
// 6 characters and not beginning with "#".
bool IsDataLine(std::string& line)
{
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line.size() >= 6 && line[0] != '#';
}

// Opens a table file when it is a regular file. A missing file is reported by the callers (the
// material is then missing); a folder, device or pipe is named here, as it is never a table.
bool OpenTable(TextFileBuffer& buffer, const std::string& fileName)
{
    switch (buffer.Open(fileName.c_str())) {
    case TextFileBuffer::OpenResult::Opened:
        return true;
    case TextFileBuffer::OpenResult::NotRegular:
        std::fprintf(stderr, "Error: %s is not a regular file; the table is not used\n",
                     fileName.c_str());
        return false;
    case TextFileBuffer::OpenResult::Missing:
        break;
    }
    return false;
}

// Hands every line of the table to `onLine` with its number (from 1); `onLine` returns false to
// refuse the table. True when every line was read and taken: a line longer than
// kMaxTextLineLength or a failed read refuses the table (named on standard error), since a table
// cut short would look whole.
template <class OnLine>
bool ForEachLine(std::istream& in, const std::string& fileName, OnLine&& onLine)
{
    std::string line;
    int number = 0;
    for (;;) {
        switch (ReadBoundedLine(in, line)) {
        case LineRead::Line:
            ++number;
            try {
                if (!onLine(line, number))
                    return false;
            } catch (const std::bad_alloc&) {
                std::fprintf(stderr, "Error: %s is too large to be read; the table is not used\n",
                             fileName.c_str());
                return false;
            }
            continue;
        case LineRead::End:
            return true;
        case LineRead::TooLong:
            std::fprintf(stderr,
                         "Error: %s line %i is longer than %zu characters; the table is not "
                         "used\n",
                         fileName.c_str(), number + 1, kMaxTextLineLength);
            return false;
        case LineRead::Failed:
            std::fprintf(stderr, "Error: %s could not be read; the table is not used\n",
                         fileName.c_str());
            return false;
        }
    }
}

// Entries [from, count) of the table rise strictly in energy; the interpolation divides by the
// energy step.
template <class Entry> bool RisesStrictly(const CVector<Entry>& table, int from)
{
    for (int i = from > 0 ? from : 1; i < table.Count(); ++i)
        if (!(table[i].E > table[i - 1].E))
            return false;
    return true;
}

void ReportNotRising(const std::string& fileName)
{
    std::fprintf(stderr, "The energies of %s do not rise strictly; the table is not used\n",
                 fileName.c_str());
}

// Shared by the .db and .m loaders: three numbers E, delta, beta per data line.
bool LoadDeltaBetaTable(CMaterialConstants& material, CVector<CDeltaBetaEntry>& table,
                        const char* name, const char* extension)
{
    material.name = CString(name);
    const std::string fileName = std::string(material.name.View()) + extension;
    table.Clear();
    TextFileBuffer buffer;
    if (!OpenTable(buffer, fileName))
        return false;
    std::istream in(&buffer);
    const bool read = ForEachLine(in, fileName, [&](std::string& line, int number) {
        if (!IsDataLine(line))
            return true;
        double v[3] = {0.0, 0.0, 0.0};
        const int found = ScanNumbers(line.c_str(), v, 3);
        if (found == kCommaAfterNumber) {
            ReportComma(fileName, number, line, 3);
            return false;
        }
        // A line without a readable energy (a column header) adds nothing.
        if (found >= 1)
            table.Add(CDeltaBetaEntry{v[0], v[1], v[2]});
        return true;
    });
    if (!read) {
        table.Clear();
        return false;
    }
    if (!RisesStrictly(table, 1)) {
        ReportNotRising(fileName);
        table.Clear();
    }
    return !table.IsEmpty();
}

} // namespace

bool LoadDbFile(CMaterialConstants& material, const char* name)
{
    return LoadDeltaBetaTable(material, material.db, name, ".db");
}

bool LoadMFile(CMaterialConstants& material, const char* name)
{
    return LoadDeltaBetaTable(material, material.m, name, ".m");
}

bool LoadEFile(CMaterialConstants& material, const char* name, std::FILE* progress)
{
    material.name = CString(name);
    const std::string fileName = std::string(material.name.View()) + ".e";
    material.db.Clear();
    // The .e and .m tables are appended to; a refused file takes back what it added.
    const int eBefore = material.e.Count();
    const int mBefore = material.m.Count();
    TextFileBuffer buffer;
    if (!OpenTable(buffer, fileName))
        return false;
    std::fprintf(progress, "Load .e file %s\n", material.name.CStr());

    std::istream in(&buffer);
    bool ok = ForEachLine(in, fileName, [&](std::string& line, int number) {
        if (!IsDataLine(line))
            return true;
        double v[19] = {};
        const int found = ScanNumbers(line.c_str(), v, 19);
        if (found == kCommaAfterNumber) {
            ReportComma(fileName, number, line, 19);
            return false;
        }
        if (found < 1)
            return true;
        // Numbers 2..19: real and imaginary part of xx, xy, xz, yx, yy, yz, zx, zy, zz.
        CEpsilonEntry entry;
        entry.E = v[0];
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) {
                const int at = 1 + 2 * (3 * row + col);
                entry.tensor.e[row][col] = std::complex<double>(v[at], v[at + 1]);
            }
        // Refractive index from the xx element: n = sqrt(eps_xx), delta = 1 - Re n,
        // beta = Im n.
        const std::complex<double> n = PrincipalSqrt(entry.tensor.e[0][0]);
        material.e.Add(entry);
        material.db.Add(CDeltaBetaEntry{v[0], 1.0 - n.real(), n.imag()});
        material.m.Add(CDeltaBetaEntry{v[0], 0.0, 0.0});
        return true;
    });
    // The derived .db entries carry the energies of the new .e entries.
    if (ok && !(RisesStrictly(material.e, eBefore) && RisesStrictly(material.m, mBefore))) {
        ReportNotRising(fileName);
        ok = false;
    }
    if (!ok) {
        while (material.e.Count() > eBefore)
            material.e.Delete(material.e.Count() - 1);
        while (material.m.Count() > mBefore)
            material.m.Delete(material.m.Count() - 1);
        material.db.Clear();
        return false;
    }
    return !material.e.IsEmpty();
}

bool LoadCffFile(CMaterialConstants& material, const char* name, std::FILE* progress)
{
    material.name = CString(name);
    const std::string fileName = std::string(material.name.View()) + ".cff";
    material.cff.Clear();
    TextFileBuffer buffer;
    if (!OpenTable(buffer, fileName))
        return false;
    std::fprintf(progress, "Load .cff file %s\n", material.name.CStr());

    std::istream in(&buffer);
    const bool read = ForEachLine(in, fileName, [&](std::string& line, int number) {
        const bool data = IsDataLine(line);
        // The third line is the header: four numbers from its second character on (the first,
        // as a rule "#", is passed over).
        if (number == 3 && line.size() >= 2)
            ScanNumbers(line.c_str() + 1, material.cffheader, 4);
        if (!data)
            return true;
        double v[3] = {0.0, 0.0, 0.0};
        const int found = ScanNumbers(line.c_str(), v, 3);
        if (found == kCommaAfterNumber) {
            ReportComma(fileName, number, line, 3);
            return false;
        }
        if (found >= 1)
            material.cff.Add(CffEntry{v[0], v[1], v[2]});
        return true;
    });
    if (!read)
        material.cff.Clear();
    if (!RisesStrictly(material.cff, 1)) {
        ReportNotRising(fileName);
        material.cff.Clear();
    }
    std::fprintf(progress, "%i entries\n", material.cff.Count());
    return !material.cff.IsEmpty();
}

bool LoadMaterialConstants(CMaterialConstants& material, const char* name, bool allowE,
                           std::FILE* progress)
{
    if (material.kind == 1)
        return LoadCffFile(material, name, progress);
    if (allowE && LoadEFile(material, name, progress))
        return true;
    LoadMFile(material, name); // the magnetic table is optional
    return LoadDbFile(material, name);
}
