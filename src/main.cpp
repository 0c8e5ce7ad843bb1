// Zelvaro: command line, then the app loop.
#include "platform/app/app.h"

#include <string>
#include <vector>

#ifndef ZEL_SOURCE_ASSETS
#define ZEL_SOURCE_ASSETS "assets"
#endif

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return zel::App::main(args, ZEL_SOURCE_ASSETS);
}
