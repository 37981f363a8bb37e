// libFuzzer target for the state-file reader and writer. Any input must be read without a memory
// fault, a leak or a hang; a state that was read must survive a save and a load: after the first
// save (which settles the few values a load normalises, such as "lambda = 0" reading back as 1.0)
// saving and loading reproduce the text byte for byte.
#include "engine/model/StateFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace
{

bool ReadText(CStateHandler& state, const std::string& text, const StateFileOptions& options)
{
    std::istringstream in(text);
    return ReadStateStream(state, in, "fuzz.all", options);
}

void Check(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "state-file round trip: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Both layouts, the engine's and the console program's (no "scattering" key), by the parity
    // of the input's length: every input runs one of them, at half the cost of both.
    // Warnings about refused values are expected on such input; they are collected, not printed.
    std::vector<std::string> messages;
    const StateFileOptions options{.scatteringKey = size % 2 == 0, .messages = &messages};
    CStateHandler first;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    if (!ReadStateStream(first, in, "fuzz.all", options))
        return 0;
    const std::string t1 = StateFileText(first, options);
    CStateHandler second;
    Check(ReadText(second, t1, options), "a written file does not read back");
    const std::string t2 = StateFileText(second, options);
    CStateHandler third;
    Check(ReadText(third, t2, options), "a written file does not read back");
    Check(StateFileText(third, options) == t2, "a second save differs from the first");
    return 0;
}
