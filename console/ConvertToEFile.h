#pragma once

// Converts the .db (and, where present, .m) table of the material `baseName` into the tensor
// table `baseName`.e for a magnetisation along gamma = phi = 90 degrees. False when the .db table
// cannot be read or the .e file cannot be written completely; the messages say which.
bool ConvertToEFile(const char* baseName);
