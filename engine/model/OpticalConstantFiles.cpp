#include "engine/model/OpticalConstants.h"
#include "engine/model/TextInput.h"

#include "engine/numbers/CLocale.h"
#include "engine/numbers/NumberTraits.h"

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace
{

// The blanks of the C locale: what strtod skips before a number, and what must follow one.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Where ScanNumbers stopped.
enum class ScanStop {
    Complete, // all the numbers asked for were read
    NoNumber, // at number `count` the line holds text that is no number, or nothing at all
    Cut,      // number `count` runs into a character other than a blank ("1.5l3", "1.5D-03")
    Comma,    // number `count` is followed by a comma: a decimal comma, or commas between columns
};

struct NumberScan {
    int count = 0; // numbers read whole
    ScanStop stop = ScanStop::Complete;
    const char* word = nullptr; // where the number `count` stands (blanks before it passed over)
};

// Reads up to `n` numbers from `text` into `out` in the C locale (table files use a decimal point
// whatever the locale of the process), as "%lf" conversions separated by white space would, and
// tells where it stopped. A number counts as read only when a blank or the end of the text
// follows it: a "%lf" chain would take "1.1159l5e-03" as 1.1159 and leave the rest of the line
// unread, a table value off by orders of magnitude with nothing to show for it. The value of a
// number that runs into another character is still stored, not that of one before a comma; the
// rest of `out` is left as it was.
NumberScan ScanNumbers(const char* text, double* out, int n)
{
    const locale_t c = CLocale();
    NumberScan scan;
    const char* p = text;
    for (; scan.count < n; ++scan.count) {
        while (IsBlank(*p))
            ++p;
        scan.word = p;
        char* end = nullptr;
        const double value = strtod_l(p, &end, c);
        if (end == p) {
            scan.stop = ScanStop::NoNumber;
            return scan;
        }
        if (*end == ',') {
            scan.stop = ScanStop::Comma;
            return scan;
        }
        out[scan.count] = value;
        if (*end != '\0' && !IsBlank(*end)) {
            scan.stop = ScanStop::Cut;
            return scan;
        }
        p = end;
    }
    scan.word = p;
    return scan;
}

// At most `limit` characters of `text`, and "..." when there were more: a message names a long
// line by its start.
std::string Clipped(const std::string& text, std::size_t limit)
{
    return text.size() <= limit ? text : text.substr(0, limit) + "...";
}

// The word that starts at `word`: its characters up to the next blank.
std::string WordAt(const char* word)
{
    const char* stop = word;
    while (*stop != '\0' && *stop != ' ' && *stop != '\t')
        ++stop;
    return std::string(word, stop);
}

constexpr std::size_t kShownLineStart = 80;
constexpr std::size_t kShownWord = 40;

// A data line whose energy reads but which does not give all `n` numbers of its table. Read as
// zeros (or as the part of a number before a letter), such a line gives constants that look
// measured; the user is shown where to mend the file.
void ReportUnreadableLine(const std::string& fileName, int number, const std::string& line,
                          const NumberScan& scan, int n)
{
    const std::string shown = Clipped(line, kShownLineStart);
    if (scan.stop == ScanStop::NoNumber && *scan.word == '\0')
        std::fprintf(stderr,
                     "Error: %s line %i: %i of %i numbers in \"%s\"; a data line holds %i numbers "
                     "separated by blanks, the table is not used\n",
                     fileName.c_str(), number, scan.count, n, shown.c_str(), n);
    else
        std::fprintf(stderr,
                     "Error: %s line %i: number %i, \"%s\", is not a number in \"%s\"; a data "
                     "line holds %i numbers separated by blanks, the table is not used\n",
                     fileName.c_str(), number, scan.count + 1,
                     Clipped(WordAt(scan.word), kShownWord).c_str(), shown.c_str(), n);
}

// A number of a data line that reads as nan or an infinity (also one too large for a double): no
// constant is measured so, and an infinite energy would stretch the table's range without end.
void ReportNotFinite(const std::string& fileName, int number, const std::string& line, int index)
{
    // The numbers of a complete line are its first words.
    const char* word = line.c_str();
    for (int k = 0;; ++k) {
        while (IsBlank(*word))
            ++word;
        if (k == index)
            break;
        while (*word != '\0' && !IsBlank(*word))
            ++word;
    }
    std::fprintf(stderr,
                 "Error: %s line %i: number %i, \"%s\", is not a finite number in \"%s\"; the "
                 "table is not used\n",
                 fileName.c_str(), number, index + 1, Clipped(WordAt(word), kShownWord).c_str(),
                 Clipped(line, kShownLineStart).c_str());
}

// True when the words after the first one of `line` give the `n` - 1 other numbers of a data
// line: a line whose energy is mistyped ("O720.00", "--720"), not a column header.
bool OtherNumbersFollow(const NumberScan& scan, int n)
{
    const char* rest = scan.word;
    while (*rest != '\0' && !IsBlank(*rest))
        ++rest;
    double others[19];
    return ScanNumbers(rest, others, n - 1).stop == ScanStop::Complete;
}

void ReportComma(const std::string& fileName, int number, const NumberScan& scan)
{
    std::fprintf(stderr,
                 "Error: %s line %i: a comma follows a number in \"%s\"; numbers are read with a "
                 "decimal point and columns separated by blanks, the table is not used\n",
                 fileName.c_str(), number, WordAt(scan.word).c_str());
}

// Reads the `n` numbers (at most 19) of a data line into `values`. True when the line adds an
// entry; false when it adds none (`refused` tells whether it refuses the table, named on standard
// error). A line that opens with no number is a column header or a title and adds nothing, unless
// it follows an entry (`afterEntry`) and the rest of it gives the other numbers of a data line:
// that is an entry whose energy is mistyped, and passing over it would leave a gap in the table
// that nothing shows.
bool ReadDataLine(const std::string& fileName, int number, const std::string& line, double* values,
                  int n, bool afterEntry, bool& refused)
{
    refused = false;
    const NumberScan scan = ScanNumbers(line.c_str(), values, n);
    switch (scan.stop) {
    case ScanStop::Complete:
        for (int i = 0; i < n; ++i)
            if (!std::isfinite(values[i])) {
                ReportNotFinite(fileName, number, line, i);
                refused = true;
                return false;
            }
        return true;
    case ScanStop::Comma:
        ReportComma(fileName, number, scan);
        refused = true;
        return false;
    case ScanStop::NoNumber:
        if (scan.count == 0 && !(afterEntry && *scan.word != '\0' && OtherNumbersFollow(scan, n)))
            return false;
        break;
    case ScanStop::Cut:
        break;
    }
    ReportUnreadableLine(fileName, number, line, scan, n);
    refused = true;
    return false;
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
// material is then missing); a folder, device or pipe is named here, as it is never a table, and
// so is a file that is there but cannot be opened, which would otherwise pass for a missing one
// and let the dispatcher quietly take other tables, or a magnetic material none. `refused` is set
// when the file is named.
bool OpenTable(TextFileBuffer& buffer, const std::string& fileName, bool& refused)
{
    refused = false;
    switch (buffer.Open(fileName.c_str())) {
    case TextFileBuffer::OpenResult::Opened:
        return true;
    case TextFileBuffer::OpenResult::NotRegular:
        std::fprintf(stderr, "Error: %s is not a regular file; the table is not used\n",
                     fileName.c_str());
        refused = true;
        return false;
    case TextFileBuffer::OpenResult::Unopenable:
        std::fprintf(stderr, "Error: %s could not be read: %s; the table is not used\n",
                     fileName.c_str(), std::strerror(buffer.ReadError()));
        refused = true;
        return false;
    case TextFileBuffer::OpenResult::Missing:
        break;
    }
    return false;
}

// True when `line` holds text after a carriage return: the file ends its lines with carriage
// returns alone (older Mac text), and what reads as one line holds many; read so, it would give
// its first entry and pass over the rest as a comment. Carriage returns before the line feed
// ("\r\n", "\r\r\n") and blanks after them are line ends written on Windows.
bool HoldsLoneCarriageReturn(const std::string& line)
{
    const std::size_t cr = line.find('\r');
    if (cr == std::string::npos)
        return false;
    for (std::size_t i = cr + 1; i < line.size(); ++i)
        if (!IsBlank(line[i]))
            return true;
    return false;
}

// A UTF-8 byte-order mark, which some editors write at the start of a text file.
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// Hands every line of the table to `onLine` with its number (from 1); `onLine` returns false to
// refuse the table. True when every line was read and taken: a line longer than
// kMaxTextLineLength or a failed read refuses the table (named on standard error), since a table
// cut short would look whole, and so does a line holding carriage returns without line feeds. A
// byte-order mark at the start of the file is passed over: before a data line it would make the
// line's energy a word, and the line a header.
template <class OnLine>
bool ForEachLine(std::istream& in, const std::string& fileName, OnLine&& onLine)
{
    std::string line;
    int number = 0;
    for (;;) {
        switch (ReadBoundedLine(in, line)) {
        case LineRead::Line:
            ++number;
            if (number == 1 && line.compare(0, 3, kByteOrderMark) == 0)
                line.erase(0, 3);
            if (HoldsLoneCarriageReturn(line)) {
                ReportLoneCarriageReturns(fileName.c_str(), "table", "; the table is not used");
                return false;
            }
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
            if (HoldsLoneCarriageReturn(line))
                ReportLoneCarriageReturns(fileName.c_str(), "table", "; the table is not used");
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

// Shared by the .db and .m loaders: three numbers E, delta, beta per data line. `refused` is set
// when the file is there but not used (named on standard error).
bool LoadDeltaBetaTable(CMaterialConstants& material, CVector<CDeltaBetaEntry>& table,
                        const char* name, const char* extension, bool& refused)
{
    material.name = CString(name);
    const std::string fileName = std::string(material.name.View()) + extension;
    table.Clear();
    TextFileBuffer buffer;
    if (!OpenTable(buffer, fileName, refused))
        return false;
    std::istream in(&buffer);
    const bool read = ForEachLine(in, fileName, [&](std::string& line, int number) {
        if (!IsDataLine(line))
            return true;
        double v[3] = {0.0, 0.0, 0.0};
        bool refusedLine = false;
        if (ReadDataLine(fileName, number, line, v, 3, !table.IsEmpty(), refusedLine))
            table.Add(CDeltaBetaEntry{v[0], v[1], v[2]});
        return !refusedLine;
    });
    if (!read) {
        table.Clear();
        refused = true;
        return false;
    }
    if (!RisesStrictly(table, 1)) {
        ReportNotRising(fileName);
        table.Clear();
        refused = true;
    }
    return !table.IsEmpty();
}

} // namespace

bool LoadDbFile(CMaterialConstants& material, const char* name)
{
    bool refused = false;
    return LoadDeltaBetaTable(material, material.db, name, ".db", refused);
}

bool LoadMFile(CMaterialConstants& material, const char* name, bool* refused)
{
    bool refusedHere = false;
    const bool loaded = LoadDeltaBetaTable(material, material.m, name, ".m", refusedHere);
    if (refused != nullptr)
        *refused = refusedHere;
    return loaded;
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
    bool refused = false;
    if (!OpenTable(buffer, fileName, refused))
        return false;
    std::fprintf(progress, "Load .e file %s\n", material.name.CStr());

    std::istream in(&buffer);
    bool ok = ForEachLine(in, fileName, [&](std::string& line, int number) {
        if (!IsDataLine(line))
            return true;
        double v[19] = {};
        bool refusedLine = false;
        if (!ReadDataLine(fileName, number, line, v, 19, material.e.Count() > eBefore, refusedLine))
            return !refusedLine;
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
    bool refused = false;
    if (!OpenTable(buffer, fileName, refused))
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
        bool refusedLine = false;
        if (ReadDataLine(fileName, number, line, v, 3, !material.cff.IsEmpty(), refusedLine))
            material.cff.Add(CffEntry{v[0], v[1], v[2]});
        return !refusedLine;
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
