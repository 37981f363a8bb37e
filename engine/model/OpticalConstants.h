#pragma once

#include "engine/model/MaterialConstants.h"
#include "engine/model/Schicht.h"
#include "engine/model/StateHandler.h"
#include "engine/numbers/CString.h"
#include "engine/numbers/CVector.h"

#include <cstdio>
#include <string>

// Optical-constant files (.db, .m, .e, .cff) and the constants at the state's energy.
// Loaders print their progress to `progress` (standard output unless the caller names another
// stream: a console action whose standard output is data sends it to standard error) and return
// true when the table they are
// named after holds at least one entry. A table whose energies do not rise strictly, one with a
// data line that does not give all its numbers (3, or 19 in an .e file, each ending at a blank or
// at the end of the line), and a file that is there but cannot be opened or read are refused: the
// loader empties its table again, names the file (and the line) on standard error and returns
// false. A line that opens with no number is a header and adds nothing.

bool LoadDbFile(CMaterialConstants& material, const char* name);
// `refused`, when given, is set to whether the .m file is there but not used (a file that cannot
// be opened or read, an unreadable line; named on standard error), as against missing or empty.
bool LoadMFile(CMaterialConstants& material, const char* name, bool* refused = nullptr);
bool LoadEFile(CMaterialConstants& material, const char* name, std::FILE* progress = stdout);
bool LoadCffFile(CMaterialConstants& material, const char* name, std::FILE* progress = stdout);

// Fills a new record: kind 1 from the .cff file; kind 0 from the .e file when allowE and it
// loads, else from the optional .m file and the .db file (whose result is returned).
bool LoadMaterialConstants(CMaterialConstants& material, const char* name, bool allowE,
                           std::FILE* progress = stdout);

// True when the table is not empty and E lies between its first and last energy, both included.
bool InDbRange(const CMaterialConstants& material, double E);
bool InMRange(const CMaterialConstants& material, double E);
bool InCffRange(const CMaterialConstants& material, double E);

// Linear interpolation of the .db, .m and .e tables at E (eV); the caller has checked InDbRange.
InterpolatedConstants InterpolateMaterialConstants(const CMaterialConstants& material, double E);
// f1 and f2 of the .cff table at E in delta and beta; moves the record's .cff search position.
// The caller has checked InCffRange.
InterpolatedConstants InterpolateElementConstants(CMaterialConstants& material, double E);

// Index of the record of this name and kind in the cache, -1 when absent or the name is empty.
int FindMaterialConstants(const CString& name, const CVector<CMaterialConstants>& cache, int kind);

// Fills the state's material cache for every layer (material mode) or element (element mode).
bool LoadOpticalConstantsForLayers(CStateHandler& state, std::FILE* progress = stdout);
// After LoadOpticalConstantsForLayers failed: a line naming the first table the cache lacks and
// the folder it was looked for in (the current directory), for the message that follows the
// failure: "Not found: Fe.db or Fe.e in /data/films" (element mode: "Fe.cff"), or "Not read:"
// when the file is there but was refused (the loader said why on standard error). Empty when the
// cache holds a table for every layer or element.
std::string MissingTableText(const CStateHandler& state);
// Copies the constants at the energy 12398.326 / lambda (eV) into every element system and every
// layer whose cached table covers it; the others stay unchanged. True when everything the
// calculation uses got its constants: the layers in material mode, the element systems in element
// mode (mode 1).
bool SetOpticalConstantsAtEnergy(CStateHandler& state);
// Builds the layer's tensor from delta, beta, ddelta, dbeta and the magnetisation direction, and
// records these values in its `tensorsource`.
void MagnetoOpticTensor(Schicht<double>& layer, double maggamma, double magphi,
                        int magnetizationmode);
void ApplyMagnetoOpticTensors(CStateHandler& state);
// MagnetoOpticTensor again for every layer whose tensor was built by it from values that are no
// longer the layer's delta, beta, ddelta, dbeta or the state's maggamma, magphi and
// magnetizationmode. A tensor of a .e table, one the script wrote and one of unknown origin stand;
// so does every tensor whose values are unchanged, bit for bit.
void RefreshMagnetoOpticTensors(CStateHandler& state);

// Energy bounds (eV) that the tables set to a map; they narrow nothing: -1e100 and 1e100.
void CommonEnergyRange(const CStateHandler& state, double& emin, double& emax);
// True when every record of the cache has a non-empty .m table (true for an empty cache).
bool AllMaterialsHaveMTables(const CVector<CMaterialConstants>& cache);
