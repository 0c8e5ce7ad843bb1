#pragma once
// The player's save record and its save file codec. A save file is an MS-NRBF stream holding one
// playerData object; the reader assigns members by name, so files from other versions of the
// game (members added, dropped or reordered, other ids or library name) still load.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

inline constexpr std::string_view kSaveLibraryName = "Zelvaro, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";

struct playerData {
    int32_t rC_U = 0;
    int32_t yC_U = 0;
    int32_t gC_U = 0;
    int32_t bC_U = 0;
    int32_t hGy_U = 0;
    int32_t hGr_U = 0;
    int32_t goC_U = 0;
    int32_t wtC_U = 0;
    int32_t rCN_U = 0;
    int32_t oC_U = 0;
    int32_t bCN_U = 0;
    int32_t c_car = 0;
    int32_t t_C = 0;
    int32_t l1 = 0;
    int32_t l2 = 0;
    int32_t l3 = 0;
    int32_t l4 = 0;
    int32_t l5 = 0;
    int32_t l6 = 0;
    int32_t sou = 0;
    int32_t mus = 0;
    int32_t qs = 0;
    bool rad = false;
    bool res = false;
    bool rep = false;
    bool pal = false;
    bool pacs = false;

    bool operator==(const playerData&) const = default;
};

// The whole save file image. Throws std::invalid_argument if the library name is longer than
// 2^31 - 1 bytes.
std::vector<uint8_t> writePlayerData(const playerData& data, std::string_view libraryName = kSaveLibraryName);

// Reads a whole save file image. On success assigns members found by name into `data` and returns true.
// On failure returns false, leaves `data` untouched, and sets `error` to a one-line reason.
// Bytes after the end of the message do not stop the read: the record is taken and `warning`
// (when given) says how many there were, as `stray` does; it is left empty otherwise.
bool readPlayerData(std::span<const uint8_t> bytes, playerData& data, std::string& error,
                    std::string* warning = nullptr, std::size_t* stray = nullptr);

// How much of a save file the game reads: the record must end within it (today's are under 400
// bytes); whatever follows, of any length, is stray bytes.
inline constexpr std::size_t kMaxSaveFileBytes = 1u << 20;

}  // namespace zel
