#pragma once
// A component that writes each lifecycle callback it receives into a shared journal.
#include "platform/core/component.h"
#include "platform/core/game_object.h"

#include <string>
#include <vector>

namespace zel::test {

struct Journal {
    std::vector<std::string> lines;
    void add(const std::string& who, const std::string& what) { lines.push_back(who + "." + what); }
    void clear() { lines.clear(); }
};

class Recorder : public Component {
public:
    // Where new recorders write (their awake and onEnable run inside AddComponent).
    static inline Journal* sink = nullptr;
    Journal* journal = sink;
    std::string label;
    bool throwInUpdate = false;

    void awake() override { note("awake"); }
    void onEnable() override { note("onEnable"); }
    void onDisable() override { note("onDisable"); }
    void start() override { note("start"); }
    void update() override {
        note("update");
        if (throwInUpdate) throw std::runtime_error("boom");
    }
    void fixedUpdate() override { note("fixedUpdate"); }
    void lateUpdate() override { note("lateUpdate"); }
    void onDestroy() override { note("onDestroy"); }

    // Callable by name.
    void Ping() { note("Ping"); }
    void Count(int n) { note("Count" + std::to_string(n)); }

private:
    void note(const std::string& what) {
        if (journal) journal->add(label.empty() ? gameObject().name() : label, what);
    }
};

}  // namespace zel::test
