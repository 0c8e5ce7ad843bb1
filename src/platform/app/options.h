#pragma once
// The command line. Every option is one line of the table in options.cpp: the parser, the usage
// synopsis and --help all read it, so a new option is one more line there (and its field here).
#include <optional>
#include <string>
#include <vector>

namespace zel {

struct Options {
    bool help = false;     // print the help and stop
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
    std::string replay;  // a recorded run to play back, in its own level with its own car
};

// Parses argv; on a bad argument returns nullopt and sets `error` to a one-line reason. Every
// option that takes a value needs a non-empty one. --help, -h and --version are answered
// whatever follows them; an error before them still counts.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);
// The synopsis ("usage: zelvaro ..."), printed after an argument error.
std::string usageText();
// The synopsis, every option with a line of its own, the files and the exit statuses.
std::string helpText();
// "zelvaro <version>" and a second line naming the build (its commit, or the date it was built).
std::string versionText();

}  // namespace zel
