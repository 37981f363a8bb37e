#include "console/ConvertToEFile.h"

#include "console/ConsoleOutput.h"
#include "engine/model/MaterialConstants.h"
#include "engine/model/OpticalConstants.h"
#include "engine/model/Schicht.h"

#include <cstdio>
#include <string>

bool ConvertToEFile(const char* baseName)
{
    std::printf("load %s\n", baseName);
    CMaterialConstants material(0);
    // The dispatcher's steps without an .e file, done here so that an .m file that is there but
    // refused (named by its loader) is told apart from a missing one: converted without it, the
    // .e file would hold a tensor without its magnetic part as if the material had none.
    bool magneticRefused = false;
    LoadMFile(material, baseName, &magneticRefused);
    if (!LoadDbFile(material, baseName)) {
        std::fprintf(stderr, "Error: Could not find file %s.db\n", baseName);
        return false;
    }
    if (magneticRefused) {
        std::fprintf(stderr, "Error: %s.m is not used; %s.e is not written\n", baseName, baseName);
        return false;
    }
    const bool magnetic = !material.m.IsEmpty();
    if (!magnetic)
        std::fprintf(stderr, "Error: Could not find file %s.m. Ignore magneto-optical constants\n",
                     baseName);
    std::printf("set magnetic direction to gamma=90 degrees and phi=90 degrees\n");
    std::printf("save %s.e\n", baseName);
    std::fflush(stdout);

    const std::string fileName = std::string(baseName) + ".e";
    // A .e name that leads to one of the tables read (a link to the .db file) would replace the
    // table by its own conversion.
    ConsoleInputs inputs;
    inputs.Add(std::string(baseName) + ".db");
    inputs.Add(std::string(baseName) + ".m");
    if (NameOutputsThatAreInputs({fileName}, inputs))
        return false;
    // The table is written to a new file that replaces the old one only when it is complete: a
    // full disk or a failed write leaves an existing .e file as it was.
    const bool saved = WriteConsoleOutput(fileName, [&](std::FILE* file) {
        // fprintf writes in the C locale: the console's thread runs in it (main).
        std::fprintf(file, "#converted from %s\n", baseName);
        for (const CDeltaBetaEntry& entry : material.db) {
            Schicht<double> layer;
            SetOpticalBlock(layer, InterpolateMaterialConstants(material, entry.E));
            // Without an .m table the tensor is diagonal, (1 - delta + i beta)^2 on the diagonal.
            MagnetoOpticTensor(layer, 90.0, 90.0, magnetic ? 1 : 0);
            std::fprintf(file, "%e ", entry.E);
            for (int row = 0; row < 3; ++row) {
                for (int column = 0; column < 3; ++column) {
                    const auto& element = layer.tensor.e[row][column];
                    std::fprintf(file, "%e %e ", element.real(), element.imag());
                }
            }
            if (std::fprintf(file, "\n") < 0)
                return false;
        }
        return true;
    });
    if (!saved) {
        std::fprintf(stderr, "Error: Could not save file %s\n",
                     NameWithOutputFailure(fileName).c_str());
        return false;
    }
    return true;
}
