#pragma once
// The chemical elements as the formula parser and the element hint of the layer table know them.

#include <array>
#include <string>

struct PeriodicTableEntry {
    const char* symbol;
    const char* name; // English
    // Standard atomic weight in g/mol (IUPAC 2001, with the exceptions listed in the table);
    // an element without a standard weight carries the mass number of a long-lived isotope, and
    // 0 when none is given.
    double mass;
};

// Entry i is the element of atomic number i + 1.
extern const std::array<PeriodicTableEntry, 118> PeriodicTable;

// The result of a look-up; the numbers stay -1 until an element is found.
struct CElementInfo {
    std::string symbol;
    double number = -1.0; // atomic number
    double mass = -1.0;   // g/mol
    std::string name;
};

// Finds the element whose symbol equals `symbol` exactly (case-sensitive: "TI" is no element)
// and fills `info` with it; false, leaving `info` as it was, when there is none.
bool FindElement(const std::string& symbol, CElementInfo& info);
