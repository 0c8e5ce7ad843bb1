#pragma once
// Crash-safe file replacement and reading, plus keeping unreadable files aside for inspection.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zel {

// Writes `bytes` to a temporary file beside `path`, flushes it to disk (fsync), renames it over
// `path`, then fsyncs the directory. An existing file's permission bits are kept. On any failure
// before the rename the old file is untouched, the temporary is removed, and false is returned with
// a reason in `error`. (If only the final directory sync fails the new content is already in
// place; that is logged as a warning and still reported as success.)
bool replaceFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                           std::string* error = nullptr);

// The whole content of a regular file, or nullopt with a reason. Anything else (a FIFO, a device,
// a folder) is refused without blocking, and so is a file larger than `maxBytes`.
inline constexpr std::size_t kNoSizeLimit = static_cast<std::size_t>(-1);
std::optional<std::vector<uint8_t>> readWholeFile(const std::filesystem::path& path,
                                                  std::string* error = nullptr,
                                                  std::size_t maxBytes = kNoSizeLimit);

// At most the first `maxBytes` of a regular file (refused like readWholeFile when it is anything
// else), and in `size` how long the whole file is: for a record that should sit at the start of a
// file whatever follows it.
std::optional<std::vector<uint8_t>> readFileStart(const std::filesystem::path& path, std::size_t maxBytes,
                                                  std::uint64_t& size, std::string* error = nullptr);

// What is at `path`: nothing, a regular file, or something else (a FIFO, a device, a folder).
enum class FileKind { Missing, Regular, Other };
FileKind fileKind(const std::filesystem::path& path);

// Removes the temporaries that replaceFileAtomically leaves beside `path` when the process dies
// between creating and renaming one ("<name>.tmp-<pid>-<n>"), except those of processes still
// running. Call it before this process first writes `path`. Returns how many were removed.
int removeStaleTemporaries(const std::filesystem::path& path);

// Moves a file that cannot be read aside, to "<name>.damaged-<UTC yyyymmdd-hhmmss>[-n]" in the same
// folder, never overwriting an earlier one. Returns the new path, or an empty path on failure.
std::filesystem::path keepDamagedFile(const std::filesystem::path& path);

}  // namespace zel
