// Zelvaro: command line, then the app loop.
#include "platform/app/app.h"
#include "platform/os/native.h"

#if defined(__ANDROID__)
#include <SDL_main.h>  // SDL's Java activity starts the game through SDL_main
#endif

#include <string>
#include <vector>

#ifndef ZEL_SOURCE_ASSETS
#define ZEL_SOURCE_ASSETS "assets"
#endif

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return zel::App::main(args, zel::os::native::assetsDir(ZEL_SOURCE_ASSETS).string());
}
