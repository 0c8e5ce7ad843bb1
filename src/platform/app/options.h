#pragma once
// The command line:
//   zelvaro [--headless] [--data-dir DIR] [--assets DIR] [--scene NAME] [--car N]
//           [--script FILE] [--seconds S] [--report FILE] [--log-level LEVEL]
//           [--width W] [--height H] [--fullscreen] [--quality Q] [--gles] [--autodrive]
//   zelvaro --help | --version
#include <optional>
#include <string>
#include <vector>

namespace zel {

struct Options {
    bool help = false;     // print the usage and stop
    bool version = false;  // print the version and stop
    bool headless = false;
    std::string dataDir;
    std::string assetsDir;
    std::string scene;
    std::optional<int> car;
    bool autodrive = false;  // the computer driver drives the player's car in every level
    std::string script;
    std::optional<double> seconds;
    std::string report;
    std::string logLevel = "info";
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    std::optional<int> quality;
    bool gles = false;  // an OpenGL ES 3.0 context even where desktop GL is offered
};

// Parses argv; on a bad argument returns nullopt and sets `error` to a one-line reason. Every
// option that takes a value needs a non-empty one.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);
const char* usageText();
const char* versionText();

}  // namespace zel
