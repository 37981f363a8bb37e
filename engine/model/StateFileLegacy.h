#pragma once

#include "engine/model/StateHandler.h"

#include <istream>

// The positional blocks that follow an old version number of "layerversion", "magneticversion"
// and "measurementdataversion". Each reads from where the version key's line ended and leaves
// the stream where the block ended. A number that cannot be read puts the stream into its error
// state, which ends the reading of the file as its end would; the block then returns false.
namespace statefile
{

bool ReadLegacyLayerBlock(std::istream& in, int version, CStateHandler& state);
bool ReadLegacyGaussBlock(std::istream& in, int version, CStateHandler& state);
bool ReadLegacyMeasurementBlock(std::istream& in, CStateHandler& state, const char* fileName);

} // namespace statefile
