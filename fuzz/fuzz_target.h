#pragma once
// One fuzz executable holds every target. Each runs under its own name, a link to the executable
// called "<target>_fuzz" (so libFuzzer's own re-runs of argv[0] stay on it), or with
// ZEL_FUZZ_TARGET=<target>. A target takes the input and returns; a broken promise of the code
// under test that the sanitizers cannot see ends the run through fuzz::broken.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zel::fuzz {

using TargetFn = void (*)(std::string_view input);

bool addTarget(const char* name, TargetFn run);

// Reports `what` and aborts, so that libFuzzer keeps the input that did it.
[[noreturn]] void broken(const std::string& what);

// A private copy of the game's shipped assets, made on first use: targets may write into it.
const std::string& assetsCopy();

}  // namespace zel::fuzz

#define ZEL_FUZZ_CONCAT_(a, b) a##b
#define ZEL_FUZZ_CONCAT(a, b) ZEL_FUZZ_CONCAT_(a, b)
// Defines the target `NAME` (an identifier) with the body run on each input `input`.
#define ZEL_FUZZ_TARGET(NAME)                                                                 \
    static void ZEL_FUZZ_CONCAT(fuzz_, NAME)(std::string_view input);                         \
    [[maybe_unused]] static const bool ZEL_FUZZ_CONCAT(fuzz_registered_, NAME) =              \
        ::zel::fuzz::addTarget(#NAME, &ZEL_FUZZ_CONCAT(fuzz_, NAME));                         \
    static void ZEL_FUZZ_CONCAT(fuzz_, NAME)([[maybe_unused]] std::string_view input)
