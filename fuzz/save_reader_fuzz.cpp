// Feeds arbitrary bytes to the save file reader. Besides the sanitizers, checks that a failed
// read reports a one-line reason and leaves the record alone, and that whatever a successful
// read produced survives a write and a second read unchanged.
#include "data/playerData.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    zel::playerData before;
    before.l4 = 4444;
    before.pal = true;
    zel::playerData data = before;
    std::string error;
    if (!zel::readPlayerData(std::span<const uint8_t>(bytes, size), data, error)) {
        if (error.empty() || error.find('\n') != std::string::npos || !(data == before)) __builtin_trap();
        return 0;
    }
    if (!error.empty() && error.find('\n') != std::string::npos) __builtin_trap();
    const auto again = zel::writePlayerData(data);
    zel::playerData back;
    if (!zel::readPlayerData(again, back, error) || !(back == data)) __builtin_trap();
    return 0;
}
