// The save file reader. Besides the sanitizers: a failed read reports a one-line reason and leaves
// the record alone; whatever a successful read produced survives a write and a second read.
#include "fuzz_target.h"

#include "data/playerData.h"

#include <span>

ZEL_FUZZ_TARGET(save_reader) {
    using zel::playerData;
    playerData before;
    before.l4 = 4444;
    before.pal = true;
    playerData data = before;
    std::string error, warning;
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    if (!zel::readPlayerData(bytes, data, error, &warning)) {
        if (error.empty() || error.find('\n') != std::string::npos) zel::fuzz::broken("bad reason: " + error);
        if (!(data == before)) zel::fuzz::broken("a failed read changed the record");
        return;
    }
    if (warning.find('\n') != std::string::npos) zel::fuzz::broken("bad warning: " + warning);
    const auto again = zel::writePlayerData(data);
    playerData back;
    if (!zel::readPlayerData(again, back, error, &warning) || !(back == data) || !warning.empty())
        zel::fuzz::broken("a record did not survive writing and reading again");
}
