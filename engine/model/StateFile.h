#pragma once

#include "engine/model/StateHandler.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

// What the reader met in a file, for a caller that judges the text as a whole (the console refuses
// a file from which no key was read).
struct StateFileReport {
    // Key lines of a key the reader knows, whether or not their values were taken.
    long long keysRead = 0;
    // A carriage return that no line feed follows: such line ends do not end lines here.
    bool loneCarriageReturn = false;
};

// The text state file: "key = value" lines, comments, section order as the writer writes them.
struct StateFileOptions {
    // The console program's state has no "scattering" key; the engine library's and the GUI's do.
    bool scatteringKey = true;
    // Where the reader puts its warnings (a value it refused, naming key and line) and the reason
    // a file was not read (not a regular file, a line too long, a read error), one text per
    // message without a line end. Null: each goes to standard error as a line.
    std::vector<std::string>* messages = nullptr;
    // Filled by the reader when it read the text (also when it then refused the file); null: not
    // reported.
    StateFileReport* report = nullptr;
};

// Upper bounds of the counts a state file may set. A consumer allocates per simulated point and
// per individual of the evolution (each a whole state), so a larger value in a file is refused and
// the field keeps its previous value.
constexpr int32_t kStateFileMaxPoints = 1 << 20;     // "numberofpoints"
constexpr int32_t kStateFileMaxPopulation = 1 << 16; // "evo_population"

// Reads into a copy and assigns it to `state` only on success (true). False: the file cannot be
// opened or is not a regular file, its "fileversion" is not "1", a line is longer than
// kMaxTextLineLength, or reading failed; `state` is then left exactly as it was.
bool ReadStateFile(CStateHandler& state, const char* fileName,
                   const StateFileOptions& options = {});
// A file that a user names as a state file (on the command line, in the GUI's "Open state"): read
// as ReadStateFile reads it, and refused also when the reader took no key from it, since a file
// without a "fileversion" key is read, so that an empty file or a measurement file would pass for
// a state. False: `state` is left as it was; `refusal` holds the lines that say why the file is no
// state file, one text per line without a line end, or stays empty when ReadStateFile failed (the
// caller says that in its own words).
bool ReadNamedStateFile(CStateHandler& state, const char* fileName,
                        std::vector<std::string>& refusal, const StateFileOptions& options = {});
// The same on an open stream; `fileName` is the name recorded in a data set of the oldest
// measurement layout (may be null).
bool ReadStateStream(CStateHandler& state, std::istream& in, const char* fileName,
                     const StateFileOptions& options = {});

// Writes to a temporary file beside the target and renames it over the target; false on any
// error, leaving an existing file untouched.
bool WriteStateFile(const CStateHandler& state, const char* fileName,
                    const StateFileOptions& options = {});
// The complete text that WriteStateFile puts into the file.
std::string StateFileText(const CStateHandler& state, const StateFileOptions& options = {});

// Reads one line: the characters up to a line feed (not stored) or the end of the stream, every
// carriage return dropped. False when no character could be read (end of stream or a stream
// error), so a last line without a line feed is returned, and for a line longer than
// kMaxTextLineLength (the stream fails, StateLineTooLong tells it).
bool ReadStateLine(std::istream& in, std::string& line);
// The number of lines read from the stream so far (line feeds passed by positional blocks
// included, see CountStateLineFeed): the line number of the line ReadStateLine returned last.
long StateLinesRead(std::istream& in);
void CountStateLineFeed(std::istream& in);
// True once ReadStateLine met a line longer than kMaxTextLineLength on this stream.
bool StateLineTooLong(std::istream& in);
// True once ReadStateLine met a carriage return that is not the last character before a line
// feed on this stream.
bool StateLoneCarriageReturn(std::istream& in);

// Reads lines until a key line (one that holds "=" with no "#" before the first "="), and splits
// it: `key` is everything before the first "=" without blanks (tabs stay); `value` everything
// after it up to the first "#" without blanks; `raw` everything after the first "=", blanks and
// "#" included. False at the end of the stream.
bool ParseKeyValueLine(std::istream& in, std::string& key, std::string& value, std::string& raw);

// The text of a text-valued key ("layer_db", "datasettitle", ...): the raw text up to the first
// "#", outer blanks trimmed, escapes undone (see EscapeStateText).
std::string StateTextValue(std::string_view raw);
// The text of a script-line key: the raw text without the one blank that follows "=".
std::string_view StateScriptValue(std::string_view raw);

// A text value as the writer writes it: "#", line feed and carriage return become "%23", "%0A"
// and "%0D", so that a text can neither be cut by a comment nor start a new line; a "%" that
// would otherwise read as one of these escapes (or as "%25") becomes "%25". Any other text,
// backslashes included, is written unchanged.
std::string EscapeStateText(std::string_view text);
std::string UnescapeStateText(std::string_view text);

// Number texts in the C locale whatever the process locale. A real is written as "%g" writes it
// when that text reads back to the same double, else as the shortest text that does.
std::string FormatStateReal(double x);
// Each parses a value from its start (characters after the number are ignored) and returns false,
// leaving `x` unchanged, when the value does not start with a number of the type in range. With
// `length`, the number of characters of `s` the number took (0 when none).
bool ParseStateReal(std::string_view s, double& x, std::size_t* length = nullptr);
bool ParseStateInt(std::string_view s, int32_t& x, std::size_t* length = nullptr);
bool ParseStateUnsigned(std::string_view s, uint32_t& x, std::size_t* length = nullptr);
bool ParseStateFlag(std::string_view s, bool& x, std::size_t* length = nullptr); // "0" or "1"
