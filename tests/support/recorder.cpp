/*
 * Registers Recorder as "TestRecorder", so its label and two methods are reachable by name.
 */
#include "support/recorder.h"

#include "platform/reflect/registry.h"

namespace zel::test {
ZEL_COMPONENT(Recorder, "TestRecorder") {
    t.field("label", &Recorder::label);
    t.method("Ping", &Recorder::Ping);
    t.method("Count", &Recorder::Count);
}
}  // namespace zel::test
