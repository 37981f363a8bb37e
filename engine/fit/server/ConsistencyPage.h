#pragma once

#include "engine/model/Schicht.h"
#include "engine/model/StateHandler.h"
#include "engine/numbers/CVector.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

// The longest a request's script may run: a script still running then ends as a script failure,
// so that a script that never ends cannot hold the server.
inline constexpr std::chrono::seconds kPageScriptTimeLimit{5};

// The most memory a request's script interpreter may hold, in bytes: a script that builds ever
// larger values fails as a script failure once it reaches it (or at the time limit, whichever comes
// first), instead of taking the machine's memory. The script's arrays and the curves it calculates live outside
// the interpreter, so only the script's own values count, and a page's script needs a small part
// of it.
inline constexpr std::size_t kPageScriptMemoryLimit = std::size_t(256) << 20;

// The most bytes of a script's failure message that the page shows: a longer message is cut
// there (between UTF-8 characters) and "... (<count> characters)" follows, so that a script that
// fails with a huge message does not make a huge page.
inline constexpr std::size_t kPageMessageBytes = 4096;

// The page server's one page, "Consistency check": a form with qz, epsilon and energy, then one
// table row per slice of the state's sliced sample, the last slice first, with its thickness,
// optical-constant file, tensor class, dielectric tensor (MathML) and the four normalised
// wave-vector components kz / k of its eigenmodes. XHTML 1.0 Strict.
//
// The page's epsilon is `epsilon` of the state and its energy 12398.326 / `lambda`; qz in
// 1/Angstrom. Building the page changes the state as a calculation does: optical constants and
// tensors of its layers, its material cache and what its script writes back. Texts of the state
// (file names) are escaped for XML. Nothing is thrown for bad numbers: a qz of 2 k or more makes
// every kz not a number. `page` is replaced.
//
// The script runs for at most kPageScriptTimeLimit, and its interpreter holds at most
// kPageScriptMemoryLimit. When it does not compile, fails (also by os.exit or by reaching a
// limit) or leaves a setting that cannot be read back, the page ends after the form with
// "Error: Script Compilation" or "Error: Script Execution" and the interpreter's message (cut
// to kPageMessageBytes), or the settings' lines, instead of a table of a state the script did
// not finish.
//
// When the sample cannot be sliced (the segmentation would need more slices than its cap, or
// cannot advance), the page ends after the form with the line that says which, instead of the
// table.
void BuildConsistencyPage(CStateHandler* state, std::string& page, double qz);

// The size of the pieces in which a page is written: a piece is handed on before the next table
// row once it holds this many bytes, so it holds at most this and one row. A page of a million
// slices is more than a gigabyte; in pieces it is never held whole.
inline constexpr std::size_t kPagePieceBytes = std::size_t(64) << 10;

// A page prepared from the state: everything the page takes from the state, so that its rows can
// be written after the state has been given back.
struct PreparedConsistencyPage {
    // The head and form, then either the text that ends the page in place of the table, or the
    // table's start.
    std::string head;
    bool table = false; // the rows of `slices` and the page's end follow the head
    CVector<Schicht<double>> slices;
    double theta = 0.0;   // the angle of qz at the page's energy
    double epsilon = 0.0; // the tolerance of the tensor classes
};

// The part of BuildConsistencyPage that uses the state: the head and form, the checks, the
// script and the sliced sample. Changes the state as BuildConsistencyPage does.
PreparedConsistencyPage PrepareConsistencyPage(CStateHandler* state, double qz);

// Writes the prepared page in order, in pieces handed to `piece` one by one; together they are the
// page that BuildConsistencyPage makes. A piece ends before a table row once it holds `pieceBytes`
// bytes (the last piece, with the page's end, may be shorter). Stops when `piece` returns false:
// false then, else true.
bool WriteConsistencyPage(const PreparedConsistencyPage& page,
                          const std::function<bool(const std::string&)>& piece,
                          std::size_t pieceBytes = kPagePieceBytes);

// The text with &, <, >, " and ' as XML entities and the control characters that XML 1.0 does
// not allow (all below 0x20 but tab, line feed and carriage return) replaced by '?'.
std::string EscapeXmlText(const std::string& text);
