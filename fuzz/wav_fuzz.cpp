// WAV files: the sample reader the sound device uses and the header reader headless runs use.
// When both take a file they agree on its channels and rate.
#include "fuzz_target.h"

#include "platform/audio/audio_clip.h"
#include "platform/audio/openal_wav.h"

#include <cmath>
#include <span>
#include <sstream>

ZEL_FUZZ_TARGET(wav) {
    zel::WavSamples samples;
    std::string why;
    const bool parsed =
        zel::parseWav(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(input.data()), input.size()), samples, &why);
    if (!parsed && why.empty()) zel::fuzz::broken("a refusal without a reason");
    if (parsed) {
        for (float s : samples.samples) {
            if (!std::isfinite(s)) zel::fuzz::broken("a sample that is not finite");
        }
    }
    std::istringstream in{std::string(input)};
    zel::WavInfo info;
    const bool header = zel::readWavHeader(in, input.size(), "fuzz.wav", info, &why);
    if (parsed && header && (info.channels != samples.channels || info.frequency != samples.frequency))
        zel::fuzz::broken("the two WAV readers disagree on channels or rate");
}
