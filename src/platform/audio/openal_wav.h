#pragma once
// Sample data of WAV files, for the OpenAL device's buffers (and for tests that read back what
// the device played). Reads PCM (8-bit unsigned, 16, 24 and 32-bit signed), IEEE float (32 and
// 64-bit) and their WAVE_FORMAT_EXTENSIBLE forms. A data chunk that claims more bytes than the
// file holds (a writer that never finalised its header) is read as far as it goes.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace zel {

struct WavSamples {
    int channels = 0;
    int frequency = 0;
    std::vector<float> samples;  // interleaved, -1..1
    int64_t frames() const { return channels ? static_cast<int64_t>(samples.size()) / channels : 0; }
    double seconds() const { return frequency ? static_cast<double>(frames()) / frequency : 0.0; }
};

// Files larger than this are refused.
constexpr uintmax_t kMaxWavBytes = 256u << 20;

// False with the reason for anything that is not such a WAV with at least one sample frame.
bool parseWav(std::span<const uint8_t> bytes, WavSamples& out, std::string* error = nullptr);
bool readWavSamples(const std::filesystem::path& file, WavSamples& out, std::string* error = nullptr);

}  // namespace zel
