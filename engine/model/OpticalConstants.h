#pragma once

#include "engine/model/MaterialConstants.h"
#include "engine/model/Schicht.h"
#include "engine/model/StateHandler.h"

// Optical-constant files (.db, .m, .e, .cff) and the constants at the state's energy.
// Loaders print their progress to standard output and return true when the table they are
// named after holds at least one entry.

bool LoadDbFile(CMaterialConstants& material, const char* name);
bool LoadMFile(CMaterialConstants& material, const char* name);
bool LoadEFile(CMaterialConstants& material, const char* name);
bool LoadCffFile(CMaterialConstants& material, const char* name);

// Fills the state's material cache for every layer (material mode) or element (element mode).
bool LoadOpticalConstantsForLayers(CStateHandler& state);
// Copies the constants at the energy 12398.326 / lambda into the layers (or element systems).
bool SetOpticalConstantsAtEnergy(CStateHandler& state);
// Builds the layer's tensor from delta, beta, ddelta, dbeta and the magnetisation direction.
void MagnetoOpticTensor(Schicht<double>& layer, double maggamma, double magphi,
                        int magnetizationmode);
void ApplyMagnetoOpticTensors(CStateHandler& state);
