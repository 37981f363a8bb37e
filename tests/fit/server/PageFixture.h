#pragma once

#include "engine/model/StateFile.h"
#include "engine/model/StateHandler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace pagefixture
{

// The fixtures of the page tests: tests/data/page.
inline std::filesystem::path FixtureDir()
{
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "data" /
           "page";
}

// The example film (an iron film under an alumina cap on silicon) with the script line
// `thickness[1] = <thickness>`; `segmented` slices the sample by its roughness profile.
inline CStateHandler FilmState(const std::string& thickness, bool segmented)
{
    CStateHandler state;
    const std::string file = (FixtureDir() / "fe-film.all").string();
    EXPECT_TRUE(ReadStateFile(state, file.c_str())) << file;
    state.layersegmentationmode = segmented ? 1 : 0;
    state.scriptline.Add(CString(("thickness[1] = " + thickness).c_str()));
    return state;
}

// The state of the recorded reply: four layers, the iron film 200.123456789 Angstrom thick, so
// that its row's thickness shows 10 digits where the first row's would show 6.
inline CStateHandler RecordedState()
{
    return FilmState("200.123456789", false);
}

// The whole reply (header and page) to "GET /?qz=0.05" on RecordedState(), as the server sent it
// when it still built each page whole before sending it.
inline std::string RecordedReply()
{
    std::ifstream in(FixtureDir() / "fe-film-reply.txt", std::ios::binary);
    EXPECT_TRUE(in.good());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace pagefixture
