/*
 * Hands the component's clip to the current sound player on each enable.
 */
#include "audio/CueOnShow.h"

#include "audio/PlaySound.h"
#include "platform/reflect/registry.h"

namespace zel {

ZEL_COMPONENT(CueOnShow, "CueOnShow") { t.field("clip", &CueOnShow::clip); }

void CueOnShow::onEnable() {
    // `instance` is set in PlaySound::start(); a cue enabled before that is dropped, not queued.
    if (PlaySound* ps = PlaySound::instance.get()) ps->PlayCue(clip);
}

}  // namespace zel
