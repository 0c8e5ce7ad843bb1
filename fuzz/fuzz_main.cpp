// The dispatcher of the fuzz executable: picks the target from the name it was started under.
#include "fuzz_target.h"

#include "platform/log/log.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <unistd.h>

#ifndef ZEL_SOURCE_ASSETS
// Relative, so with this fallback the assets are looked up from the current folder.
#define ZEL_SOURCE_ASSETS "assets"
#endif

namespace zel::fuzz {
namespace {

// Targets add themselves from static initialisers in other files, which may run before this file's
// globals exist; a static inside a function is built on first use, whatever the order. After that,
// LLVMFuzzerInitialize picks one entry by name and each input goes to that function alone.
std::map<std::string, TargetFn>& targets() {
    static std::map<std::string, TargetFn> t;
    return t;
}

TargetFn g_current = nullptr;

void removeCopy();

}  // namespace

bool addTarget(const char* name, TargetFn run) {
    // A name added twice keeps the function added last. The result exists so that a static bool
    // can be initialised with the call.
    targets()[name] = run;
    return true;
}

void broken(const std::string& what) {
    std::fprintf(stderr, "fuzz: %s\n", what.c_str());
    std::abort();
}

const std::string& assetsCopy() {
    // Never destroyed: the exit handler that removes the folder still reads it.
    static const std::string* dir = [] {
        namespace fs = std::filesystem;
        std::string tmpl = (fs::temp_directory_path() / "zelvaro-fuzz-XXXXXX").string();
        // mkdtemp writes the final name into the string itself, so `tmpl` holds the real folder
        // from here on.
        if (!::mkdtemp(tmpl.data())) broken("cannot make a temporary folder");
        fs::copy(ZEL_SOURCE_ASSETS, fs::path(tmpl) / "assets", fs::copy_options::recursive);
        std::atexit(removeCopy);
        return new std::string((fs::path(tmpl) / "assets").string());
    }();
    return *dir;
}

namespace {
void removeCopy() {
    std::error_code ec;
    // assetsCopy() returns the "assets" folder inside the temporary one, so its parent is what has
    // to go.
    std::filesystem::remove_all(std::filesystem::path(assetsCopy()).parent_path(), ec);
}
}  // namespace

}  // namespace zel::fuzz

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    using namespace zel::fuzz;
    std::string name = *argc > 0 ? std::filesystem::path((*argv)[0]).filename().string() : "";
    // "settings_fuzz" becomes "settings". A bare "_fuzz" is left as it is, not cut down to an
    // empty name.
    if (name.size() > 5 && name.compare(name.size() - 5, 5, "_fuzz") == 0) name.resize(name.size() - 5);
    if (const char* forced = std::getenv("ZEL_FUZZ_TARGET")) name = forced;
    auto it = targets().find(name);
    if (it == targets().end()) {
        std::fprintf(stderr, "fuzz: no target '%s'; run as <target>_fuzz or with ZEL_FUZZ_TARGET. Targets:", name.c_str());
        for (auto& [n, fn] : targets()) std::fprintf(stderr, " %s", n.c_str());
        std::fprintf(stderr, "\n");
        std::exit(2);
    }
    // Set before libFuzzer passes any input; LLVMFuzzerTestOneInput calls it without a null check.
    g_current = it->second;
    // Every rejected input would log its reason: quiet, and much faster.
    zel::log::setPrint(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zel::fuzz::g_current(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
