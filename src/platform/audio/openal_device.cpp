/*
 * Plays voices through OpenAL: each becomes an AL source attached to a buffer filled from the
 * clip's WAV file. Buffers are loaded on first use and shared by file path; a file that gives no
 * buffer is remembered as a null entry, and its voices exist without a source and stay silent.
 * OpenAL pans only mono sounds, so a voice with more channels moves to a mono downmix once its
 * position leaves the origin. AL calls act on the current context, so the methods bind this
 * device's own before making them.
 */
#include "platform/audio/openal_device.h"

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/openal_wav.h"
#include "platform/core/assets.h"
#include "platform/log/log.h"

#include <AL/al.h>
#include <AL/alc.h>
#if __has_include(<AL/efx.h>)
#include <AL/efx.h>
#endif
#ifndef ALC_MAX_AUXILIARY_SENDS
#define ALC_MAX_AUXILIARY_SENDS 0x20003  // the effects extension's key; the browser's headers lack it
#endif

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

std::vector<int16_t> toPcm16(const std::vector<float>& in) {
    std::vector<int16_t> out(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        // Clamping comes first because a sample beyond ±1 would not fit 16 bits after scaling. 1
        // becomes 32767, -1 becomes -32767 and 0.5 becomes 16384; NaN and infinity become silence.
        const float v = std::isfinite(in[i]) ? std::clamp(in[i], -1.f, 1.f) : 0.f;
        out[i] = static_cast<int16_t>(std::lround(v * 32767.f));
    }
    return out;
}

// Interleaved frames of `channels` down to `to` (1 or 2) channels: a plain average into mono,
// or the first two channels for stereo.
std::vector<float> downmix(const std::vector<float>& in, int channels, int to) {
    if (channels == to) return in;
    // Whole frames only: leftover samples of an incomplete last frame are dropped. The source
    // needs at least `to` channels, or the reads below would leave the frame. A four-channel frame
    // 1, 0.5, 0, 0.5 gives 0.5 in mono, and 1, 0.5 in stereo.
    const size_t frames = in.size() / static_cast<size_t>(channels);
    std::vector<float> out(frames * static_cast<size_t>(to));
    for (size_t f = 0; f < frames; ++f) {
        const float* src = &in[f * static_cast<size_t>(channels)];
        if (to == 1) {
            float sum = 0;
            for (int c = 0; c < channels; ++c) sum += src[c];
            out[f] = sum / static_cast<float>(channels);
        } else {
            out[2 * f] = src[0];
            out[2 * f + 1] = src[1];
        }
    }
    return out;
}

// Returns a new AL buffer, or 0 when OpenAL refuses it. The caller must have bound the context.
unsigned upload(const WavSamples& w, int channels) {
    // Straight from the file's samples when the channels already match: a track of music is
    // megabytes of floats, and a copy of them at a level's start only raises the peak.
    const std::vector<int16_t> pcm =
        w.channels == channels ? toPcm16(w.samples) : toPcm16(downmix(w.samples, w.channels, channels));
    ALuint id = 0;
    // Clears any earlier error, so that the check after the next call reports that call alone.
    alGetError();
    alGenBuffers(1, &id);
    if (alGetError() != AL_NO_ERROR) return 0;
    // OpenAL copies the samples, so pcm may go when this returns.
    alBufferData(id, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm.data(),
                 static_cast<ALsizei>(pcm.size() * sizeof(int16_t)), w.frequency);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &id);
        return 0;
    }
    return id;
}

bool isOrigin(const Vector3& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

}  // namespace

std::unique_ptr<OpenAlAudioDevice> OpenAlAudioDevice::open(const std::string& deviceName, std::string* error) {
    ALCdevice* dev = alcOpenDevice(deviceName.empty() ? nullptr : deviceName.c_str());
    if (!dev) {
        if (error) *error = deviceName.empty() ? "no audio output could be opened" : "audio output '" + deviceName + "' could not be opened";
        return nullptr;
    }
    // No effect sends: the game uses no effects, and each send costs OpenAL Soft memory in every
    // one of the 256 voices its context holds (0.8 MB of its 8.7). An output that does not take
    // the request (the browser's) gets a context as it comes.
    const ALCint noSends[] = {ALC_MAX_AUXILIARY_SENDS, 0, 0};
    // The attribute list is key and value pairs ended by a 0.
    ALCcontext* ctx = alcCreateContext(dev, noSends);
    if (!ctx) {
        alcGetError(dev);  // the refusal is not left for a later check to find
        ctx = alcCreateContext(dev, nullptr);
    }
    if (!ctx) {
        if (error) *error = "the audio output refused a context";
        alcCloseDevice(dev);
        return nullptr;
    }
    const ALCchar* name = alcGetString(dev, ALC_DEVICE_SPECIFIER);
    // From here the object owns the device and context and closes both; the failure paths above
    // have to close the device themselves.
    auto out = std::unique_ptr<OpenAlAudioDevice>(new OpenAlAudioDevice(dev, ctx, name ? name : ""));
    out->bind();
    // The model attenuates; OpenAL only pans.
    alDistanceModel(AL_NONE);
    // Positions serve for panning only, so movement must not shift the pitch.
    alDopplerFactor(0.f);
    // Looks down -z with y up, and never changes: positions arrive relative to the listener
    // already, so its turning is part of them.
    const ALfloat orientation[6] = {0, 0, -1, 0, 1, 0};
    alListener3f(AL_POSITION, 0, 0, 0);
    alListenerfv(AL_ORIENTATION, orientation);
    alListenerf(AL_GAIN, 1.f);
    return out;
}

OpenAlAudioDevice::OpenAlAudioDevice(ALCdevice* device, ALCcontext* context, std::string name)
    : device_(device), context_(context), name_(std::move(name)) {}

// The order matters: a buffer cannot be deleted while a source uses it, a context should not be
// current when destroyed, and a device does not close while it still has contexts.
OpenAlAudioDevice::~OpenAlAudioDevice() {
    bind();
    for (auto& [id, v] : voices_) {
        if (v.source) alDeleteSources(1, &v.source);
    }
    voices_.clear();
    for (auto& [file, b] : buffers_) {
        if (!b) continue;
        if (b->id) alDeleteBuffers(1, &b->id);
        if (b->mono) alDeleteBuffers(1, &b->mono);
    }
    buffers_.clear();
    if (alcGetCurrentContext() == context_) alcMakeContextCurrent(nullptr);
    alcDestroyContext(context_);
    alcCloseDevice(device_);
}

void OpenAlAudioDevice::bind() const {
    if (alcGetCurrentContext() != context_) alcMakeContextCurrent(context_);
}

void OpenAlAudioDevice::setOutputPaused(bool paused) {
    // Repeated calls with the same state stop here, before any extension lookup.
    if (paused == outputPaused_) return;
    outputPaused_ = paused;
    // Without the extension only the flag changes; the output keeps running, and silence rests on
    // the voices, which the AudioSystem pauses one by one.
    if (!alcIsExtensionPresent(device_, "ALC_SOFT_pause_device")) return;
    using DeviceCall = void(ALC_APIENTRY*)(ALCdevice*);
    // Extension functions are looked up at run time, and the lookup can give null.
    auto call = reinterpret_cast<DeviceCall>(alcGetProcAddress(device_, paused ? "alcDevicePauseSOFT" : "alcDeviceResumeSOFT"));
    if (!call) return;
    call(device_);
    if (const ALCenum e = alcGetError(device_); e != ALC_NO_ERROR)
        log::warn("audio output: could not {} the device (ALC error {:#x})", paused ? "pause" : "resume", e);
}

// Time on the output's own clock, or -1 when the device offers none. A reading of 1500000000 ns
// gives 1.5.
double OpenAlAudioDevice::outputSeconds() const {
    if (!alcIsExtensionPresent(device_, "ALC_SOFT_device_clock")) return -1;
    using Int64Query = void(ALC_APIENTRY*)(ALCdevice*, ALCenum, ALCsizei, int64_t*);
    auto query = reinterpret_cast<Int64Query>(alcGetProcAddress(device_, "alcGetInteger64vSOFT"));
    if (!query) return -1;
    constexpr ALCenum kDeviceClock = 0x1600;  // ALC_DEVICE_CLOCK_SOFT, in nanoseconds
    int64_t ns = 0;
    query(device_, kDeviceClock, 1, &ns);
    return static_cast<double>(ns) * 1e-9;
}

// Null entries are erased too but not counted, so a file that was missing or unreadable is tried
// again when a clip next needs it.
long OpenAlAudioDevice::dropUnusedSounds() {
    bind();
    long n = 0;
    for (auto it = buffers_.begin(); it != buffers_.end();) {
        Buffer* b = it->second.get();
        bool used = false;
        // A paused or stopped voice keeps its buffer as well, since it holds a pointer to it and
        // its source is attached. The test of b stops silent voices, whose buffer is null, from
        // keeping null entries alive.
        for (auto& [id, v] : voices_) used |= v.buffer == b && b;
        if (used) {
            ++it;
            continue;
        }
        if (b && b->id) alDeleteBuffers(1, &b->id);
        if (b && b->mono) alDeleteBuffers(1, &b->mono);
        n += b ? 1 : 0;
        it = buffers_.erase(it);
    }
    return n;
}

// The result is owned by buffers_ and may be null. A failure is cached as well, so a broken file
// is read, and warned about, once and not for each new voice.
OpenAlAudioDevice::Buffer* OpenAlAudioDevice::bufferFor(const AudioClip& clip) {
    if (!AudioClip::validName(clip.name())) return nullptr;
    const std::string file = (assetsDir() / "audio" / (clip.name() + ".wav")).string();
    auto it = buffers_.find(file);
    if (it != buffers_.end()) return it->second.get();
    std::unique_ptr<Buffer> b;
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
        WavSamples w;
        std::string why;
        if (!readWavSamples(file, w, &why)) {
            log::warn("audio clip '{}' plays silence: {}", clip.name(), why);
        } else {
            b = std::make_unique<Buffer>();
            // Anything with more than two channels is folded to stereo at upload.
            b->channels = w.channels == 1 ? 1 : 2;
            b->seconds = w.seconds();
            b->file = file;
            b->id = upload(w, b->channels);
            if (!b->id) {
                log::warn("audio clip '{}' plays silence: OpenAL refused its buffer", clip.name());
                b.reset();
            }
        }
    }
    // Taken before the move, which leaves b empty. The Buffer itself does not move, so voices can
    // keep this pointer while the map grows.
    Buffer* raw = b.get();
    buffers_.emplace(file, std::move(b));
    return raw;
}

// The mono version is made only when a voice first needs panning. The file is read again for it,
// since the decoded samples are not kept after the first upload.
unsigned OpenAlAudioDevice::monoOf(Buffer& b) {
    if (b.channels == 1) return b.id;
    if (!b.mono) {
        WavSamples w;
        if (readWavSamples(b.file, w)) b.mono = upload(w, 1);
        if (!b.mono) {
            log::warn("no mono downmix of '{}': it plays unpanned", b.file);
            // Standing in the original buffer also marks the attempt as made, so the file is not
            // read again for each voice.
            b.mono = b.id;
        }
    }
    return b.mono;
}

OpenAlAudioDevice::Voice* OpenAlAudioDevice::find(VoiceId id) {
    auto it = voices_.find(id);
    return it == voices_.end() ? nullptr : &it->second;
}

// A clip with no buffer still gets a real id. Returning 0 would make the AudioSystem ask again
// every frame for a sound that cannot play; 0 is kept for a shortage of sources, which can pass.
VoiceId OpenAlAudioDevice::createVoice(const AudioClip& clip) {
    bind();
    Voice v;
    v.buffer = bufferFor(clip);
    if (v.buffer) {
        alGetError();
        alGenSources(1, &v.source);
        if (alGetError() != AL_NO_ERROR) return 0;  // out of sources: the model retries
        // Relative to the listener, because that is how setPosition gets its coordinates.
        alSourcei(v.source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcef(v.source, AL_ROLLOFF_FACTOR, 0.f);
        alSource3f(v.source, AL_POSITION, 0, 0, 0);
        alSourcei(v.source, AL_BUFFER, static_cast<ALint>(v.buffer->id));
    }
    // 0 stands for failure, so a counter that wraps onto it moves on to 1.
    if (++last_ == 0) ++last_;
    while (voices_.count(last_)) ++last_;
    voices_.emplace(last_, v);
    return last_;
}

// The buffer stays cached for later voices; dropUnusedSounds frees it.
void OpenAlAudioDevice::destroyVoice(VoiceId id) {
    auto it = voices_.find(id);
    if (it == voices_.end()) return;
    bind();
    if (it->second.source) alDeleteSources(1, &it->second.source);
    voices_.erase(it);
}

void OpenAlAudioDevice::setGain(VoiceId id, float gain) {
    Voice* v = find(id);
    if (!v || !v->source) return;
    bind();
    alSourcef(v->source, AL_GAIN, std::isfinite(gain) ? std::clamp(gain, 0.f, 1.f) : 0.f);
}

void OpenAlAudioDevice::setPitch(VoiceId id, float pitch) {
    Voice* v = find(id);
    if (!v || !v->source) return;
    bind();
    // OpenAL takes no pitch of 0; the model holds such a voice's position anyway.
    alSourcef(v->source, AL_PITCH, std::isfinite(pitch) ? std::clamp(pitch, 1e-3f, 3.f) : 1.f);
}

void OpenAlAudioDevice::setPosition(VoiceId id, const Vector3& p) {
    Voice* v = find(id);
    // A position with a NaN or infinite part is dropped and the last one stays.
    if (!v || !v->source || !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
    bind();
    // The switch goes one way: a voice that returns to the origin stays on the mono buffer, which
    // avoids another interruption.
    if (!isOrigin(p) && !v->onMono && v->buffer->channels > 1) {
        // Rebind to the mono downmix, where the voice is. A stopped or unplayed source keeps
        // its state (and any offset waiting for its next play).
        ALint state = AL_INITIAL;
        alGetSourcei(v->source, AL_SOURCE_STATE, &state);
        const ALuint mono = monoOf(*v->buffer);
        if (state == AL_PLAYING || state == AL_PAUSED) {
            // OpenAL refuses a new buffer on a playing or paused source, so the voice is stopped,
            // rebound and started again at the offset read here. A paused one is played first and
            // then paused, because a stopped source cannot be paused directly.
            ALfloat at = 0;
            alGetSourcef(v->source, AL_SEC_OFFSET, &at);
            alSourceStop(v->source);
            alSourcei(v->source, AL_BUFFER, static_cast<ALint>(mono));
            alSourcef(v->source, AL_SEC_OFFSET, at);
            alSourcePlay(v->source);
            if (state == AL_PAUSED) alSourcePause(v->source);
        } else {
            alSourcei(v->source, AL_BUFFER, static_cast<ALint>(mono));
        }
        v->onMono = true;
    }
    // Listener space is x right, y up, z forward; OpenAL looks down -z.
    alSource3f(v->source, AL_POSITION, p.x, p.y, -p.z);
}

void OpenAlAudioDevice::setLoop(VoiceId id, bool loop) {
    Voice* v = find(id);
    if (!v) return;
    // Stored even for a silent voice, so that inspect can report it.
    v->loop = loop;
    if (!v->source) return;
    bind();
    alSourcei(v->source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

// Moves the voice without starting it. In a 3 s file, a seek to 5 s lands at 2 s when looping;
// otherwise the voice stops and is marked pastEnd, and play refuses it until another seek or a
// stop clears the mark.
void OpenAlAudioDevice::seek(VoiceId id, double seconds) {
    Voice* v = find(id);
    if (!v || !v->source) return;
    bind();
    const double len = v->buffer->seconds;
    double at = std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
    v->pastEnd = false;
    if (at >= len) {
        if (v->loop) {
            at = std::fmod(at, len);
        } else {
            // The file is shorter than the clip the model times: nothing is left to hear.
            v->pastEnd = true;
            alSourceStop(v->source);
            return;
        }
    }
    ALint state = AL_INITIAL;
    alGetSourcei(v->source, AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED) alSourceRewind(v->source);  // an ended source takes the offset at its next play
    alSourcef(v->source, AL_SEC_OFFSET, static_cast<ALfloat>(at));
    // Lets play start a source that had run to its end, which it would otherwise leave alone.
    v->started = false;
}

void OpenAlAudioDevice::play(VoiceId id) {
    Voice* v = find(id);
    if (!v || !v->source || v->pastEnd) return;
    bind();
    // The state is asked for because playing a source that already plays restarts it from the
    // beginning. A stopped source that was started has run out, which can happen when the model
    // counts a longer clip than the file holds; resuming after a pause must not replay it.
    ALint state = AL_INITIAL;
    alGetSourcei(v->source, AL_SOURCE_STATE, &state);
    // A voice that ran to its end stays there: only stop or seek rewind it.
    if (state == AL_PLAYING || (state == AL_STOPPED && v->started)) return;
    alSourcePlay(v->source);
    v->started = true;
}

void OpenAlAudioDevice::pause(VoiceId id) {
    Voice* v = find(id);
    if (!v || !v->source) return;
    bind();
    alSourcePause(v->source);
}

// Rewinding returns the source to its initial state, and clearing both flags lets the next play
// begin at the start.
void OpenAlAudioDevice::stop(VoiceId id) {
    Voice* v = find(id);
    if (!v || !v->source) return;
    bind();
    alSourceStop(v->source);
    alSourceRewind(v->source);
    v->started = false;
    v->pastEnd = false;
}

// Reads back what OpenAL holds, not what was last asked for. An unknown id gives the default
// state; a silent voice reports only that it exists and its loop flag.
OpenAlAudioDevice::VoiceState OpenAlAudioDevice::inspect(VoiceId id) const {
    VoiceState s;
    auto it = voices_.find(id);
    if (it == voices_.end()) return s;
    const Voice& v = it->second;
    s.exists = true;
    s.loop = v.loop;
    if (!v.source) return s;
    bind();
    s.audible = true;
    ALint state = 0, buffer = 0, channels = 0;
    alGetSourcei(v.source, AL_SOURCE_STATE, &state);
    alGetSourcei(v.source, AL_BUFFER, &buffer);
    // Taken from the attached buffer, so a stereo clip that was moved to its downmix reports 1.
    alGetBufferi(static_cast<ALuint>(buffer), AL_CHANNELS, &channels);
    s.channels = channels;
    s.playing = state == AL_PLAYING;
    s.paused = state == AL_PAUSED;
    alGetSourcef(v.source, AL_GAIN, &s.gain);
    alGetSourcef(v.source, AL_PITCH, &s.pitch);
    ALint looping = 0;
    alGetSourcei(v.source, AL_LOOPING, &looping);
    s.loop = looping == AL_TRUE;
    // In OpenAL's axes, so z has the opposite sign to what setPosition was given.
    alGetSource3f(v.source, AL_POSITION, &s.position.x, &s.position.y, &s.position.z);
    ALfloat off = 0;
    alGetSourcef(v.source, AL_SEC_OFFSET, &off);
    s.offset = off;
    return s;
}

std::vector<VoiceId> OpenAlAudioDevice::voiceIds() const {
    std::vector<VoiceId> out;
    for (const auto& [id, v] : voices_) out.push_back(id);
    // Sorted so that the result does not depend on the container's order.
    std::sort(out.begin(), out.end());
    return out;
}

// On failure the AudioSystem keeps the device it has. On success, sounds already under way get
// voices on the new device at the next frame end.
bool useOpenAlAudio(AudioSystem& audio, const std::string& deviceName) {
    std::string why;
    auto dev = OpenAlAudioDevice::open(deviceName, &why);
    if (!dev) {
        log::info("{}: the game runs silent", why);
        return false;
    }
    audio.setDevice(std::move(dev));
    return true;
}

}  // namespace zel
