#pragma once
// Small stacks for the view tests: layers listed from the substrate up to the ambient.

#include "engine/model/StateHandler.h"

#include <clocale>
#include <filesystem>
#include <locale.h>
#include <string>
#include <vector>

namespace viewstest
{

struct LayerSpec {
    double d = 0.0;
    double delta = 0.0;
    double beta = 0.0;
    double sigma = 0.0;
    std::string name = "vacuum";
};

inline CStateHandler Stack(const std::vector<LayerSpec>& layers, double lambda = 1.54)
{
    CStateHandler state;
    state.lambda = lambda;
    for (const LayerSpec& spec : layers) {
        Schicht<double> layer;
        layer.d = spec.d;
        layer.delta = spec.delta;
        layer.beta = spec.beta;
        layer.sigma = spec.sigma;
        layer.layer_db = CString(spec.name.c_str());
        state.layers.Add(layer);
    }
    return state;
}

// Silicon and iron at Cu K-alpha (delta, beta), rounded.
inline LayerSpec Si(double sigma = 0.0)
{
    return {0.0, 7.6e-6, 1.7e-7, sigma, "Si"};
}
inline LayerSpec Fe(double d, double sigma = 0.0)
{
    return {d, 2.2e-5, 3.2e-6, sigma, "Fe"};
}
inline LayerSpec Al2O3(double d, double sigma = 0.0)
{
    return {d, 8.0e-6, 1.0e-7, sigma, "Al2O3"};
}
inline LayerSpec Vacuum()
{
    return {};
}

// Makes a folder the process's current directory while it lives.
class CurrentDirectory
{
public:
    explicit CurrentDirectory(const std::filesystem::path& dir)
        : saved_(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir);
    }
    ~CurrentDirectory()
    {
        std::error_code ec;
        std::filesystem::current_path(saved_, ec);
    }
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

private:
    std::filesystem::path saved_;
};

// The window thread runs under a C locale object of its own (the application sets it up); while
// this guard lives the thread follows the process's locale again, so that a comma-decimal process
// locale reaches the code under test. The process's locale is put back as it was.
class ProcessLocaleOnThisThread
{
public:
    ProcessLocaleOnThisThread()
        : thread_(uselocale(LC_GLOBAL_LOCALE)), process_(std::setlocale(LC_ALL, nullptr))
    {
    }
    ~ProcessLocaleOnThisThread()
    {
        std::setlocale(LC_ALL, process_.c_str());
        uselocale(thread_);
    }
    ProcessLocaleOnThisThread(const ProcessLocaleOnThisThread&) = delete;
    ProcessLocaleOnThisThread& operator=(const ProcessLocaleOnThisThread&) = delete;

private:
    locale_t thread_;
    std::string process_;
};

} // namespace viewstest
