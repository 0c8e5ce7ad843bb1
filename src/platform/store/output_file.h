#pragma once
// Files the player names on the command line or in a scenario (the run report, screenshots).
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace zel {

// Writes `bytes` to `path`. A regular file, or nothing yet, is replaced atomically (see
// replaceFileAtomically; a link to a regular file keeps being a link, its target is replaced).
// Anything else that exists is written to as it is and never replaced: a FIFO (whose reader has
// two seconds to come), a terminal, /dev/null, /dev/stdout and the like. The process's own
// standard output or error, however it is named, gets the bytes where it stands. A folder, a
// target this process may not write, or a FIFO nobody reads is an error (false, with a reason).
bool writeOutputFile(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string* error = nullptr);

// Whether writeOutputFile can be expected to manage at `path` (asked before a run, so that a
// target named wrong fails at once rather than after it): not a folder, nor a file this process
// may not write, nor a new file in a folder that does not exist or cannot take it.
bool outputTargetUsable(const std::filesystem::path& path, std::string* error = nullptr);

}  // namespace zel
