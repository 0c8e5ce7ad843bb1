/*
 * Plays a written list of timed actions into a running world, standing in for a person and a
 * phone. The text is parsed completely first, and a bad line stops it with an exception naming the
 * file and line. The player then walks the sorted actions as the clock passes their times, handing
 * each to the input, UI or lifecycle service. An action that cannot be carried out at that moment
 * only logs a warning, and the run goes on. Screenshots are just queued by name for the caller to
 * collect.
 */
#include "platform/app/scenario.h"

#include "platform/app/lifecycle.h"
#include "platform/app/parse_number.h"

#include "platform/core/world.h"
#include "platform/input/input.h"
#include "platform/log/log.h"
#include "platform/os/os.h"
#include "platform/ui/ui_system.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <utility>

namespace zel {

namespace {

// Takes what is left of the line and keeps the spaces inside it, so a target may be several words:
// "2 click Play Button" gives "Play Button".
std::string rest(std::istringstream& in) {
    std::string r;
    std::getline(in, r);
    size_t b = r.find_first_not_of(" \t");
    size_t e = r.find_last_not_of(" \t\r");
    return b == std::string::npos ? "" : r.substr(b, e - b + 1);
}

// A number that becomes a float coordinate: finite and within the float range.
bool parseCoordinate(const std::string& s, double& out) {
    // The bound matters because the callers cast to float, and casting a double beyond the float
    // range, such as 1e39, is undefined behaviour.
    return parseFiniteDouble(s, out) && std::fabs(out) <= static_cast<double>(std::numeric_limits<float>::max());
}

}  // namespace

// Either every line is good and the full list comes back, or the first bad one throws and nothing
// is returned.
std::vector<ScenarioAction> parseScenario(const std::string& text, const std::string& fileLabel) {
    std::vector<ScenarioAction> out;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        // Blank and comment lines are counted too, so the number in a message is the one an editor
        // shows.
        ++number;
        size_t b = line.find_first_not_of(" \t\r");
        if (b == std::string::npos || line[b] == '#') continue;
        auto fail = [&](const std::string& why) {
            throw ScenarioError(fileLabel + ":" + std::to_string(number) + ": " + why);
        };
        std::istringstream in(line);
        std::string when, verb;
        in >> when >> verb;
        ScenarioAction a{};
        a.line = number;
        // The time may be fractional, and zero is allowed; it is compared later with the realtime
        // passed to apply.
        if (!parseFiniteDouble(when, a.at) || a.at < 0) fail("expected a time in seconds first, got '" + when + "'");
        if (verb.empty()) fail("missing action after the time");
        if (verb == "click" || verb == "screenshot") {
            a.kind = verb == "click" ? ScenarioAction::Kind::Click : ScenarioAction::Kind::Screenshot;
            a.target = rest(in);
            if (a.target.empty()) fail(verb + " needs " + (verb == "click" ? "an object name" : "a file name"));
        } else if (verb == "pointer") {
            std::string dir;
            in >> dir;
            if (dir != "down" && dir != "up") fail("pointer needs down or up, got '" + dir + "'");
            a.kind = ScenarioAction::Kind::Pointer;
            a.down = dir == "down";
            a.target = rest(in);
            if (a.target.empty()) fail("pointer needs an object name");
        } else if (verb == "key") {
            // Key names may hold spaces ("left shift"): the last word is the direction.
            std::string all = rest(in);
            // For "left shift down" the last space is at index 10: the text after it is the
            // direction, and the name is cut after its last non-space character at index 9, giving
            // "left shift". Extra spaces before the direction are dropped the same way.
            size_t sp = all.find_last_of(' ');
            if (sp == std::string::npos) fail("key needs a name and down or up");
            std::string dir = all.substr(sp + 1);
            a.target = all.substr(0, all.find_last_not_of(' ', sp) + 1);
            if (dir != "down" && dir != "up") fail("key needs down or up last, got '" + dir + "'");
            if (a.target.empty()) fail("key needs a name");
            a.kind = ScenarioAction::Kind::Key;
            a.down = dir == "down";
        } else if (verb == "back" || verb == "quit") {
            a.kind = verb == "back" ? ScenarioAction::Kind::Back : ScenarioAction::Kind::Quit;
            if (!rest(in).empty()) fail(verb + " takes no arguments");
        } else if (verb == "background" || verb == "foreground" || verb == "lowmemory") {
            a.kind = verb == "background"   ? ScenarioAction::Kind::Background
                     : verb == "foreground" ? ScenarioAction::Kind::Foreground
                                            : ScenarioAction::Kind::LowMemory;
            if (!rest(in).empty()) fail(verb + " takes no arguments");
        } else if (verb == "touch") {
            // Words that are not there stay empty, and an empty string fails the number and phase
            // checks below, so a short line is reported too.
            std::string f, x, y, phase;
            in >> f >> x >> y >> phase;
            double fv = 0, xv = 0, yv = 0;
            // Read as a double and then required to be whole, so "2.0" is finger 2 while "1.5" and
            // "32" are refused. The cast to int below is exact for what remains.
            if (!parseFiniteDouble(f, fv) || fv < 0 || fv != std::floor(fv) || fv > 31) fail("touch needs a finger id 0..31");
            if (!parseCoordinate(x, xv) || !parseCoordinate(y, yv)) fail("touch needs x and y in pixels");
            if (phase != "began" && phase != "moved" && phase != "ended") fail("touch phase must be began, moved or ended");
            if (!rest(in).empty()) fail("touch: unexpected text after the phase");
            a.kind = ScenarioAction::Kind::Touch;
            a.finger = static_cast<int>(fv);
            a.v = Vector3(static_cast<float>(xv), static_cast<float>(yv), 0.f);
            a.phase = phase;
        } else if (verb == "tilt") {
            std::string x, y, z;
            in >> x >> y >> z;
            double xv = 0, yv = 0, zv = 0;
            if (!parseCoordinate(x, xv) || !parseCoordinate(y, yv) || !parseCoordinate(z, zv)) fail("tilt needs x y z");
            if (!rest(in).empty()) fail("tilt: unexpected text after z");
            a.kind = ScenarioAction::Kind::Tilt;
            a.v = Vector3(static_cast<float>(xv), static_cast<float>(yv), static_cast<float>(zv));
        } else {
            fail("unknown action '" + verb + "'");
        }
        out.push_back(std::move(a));
    }
    // Lines may be written in any order of time. The sort has to be stable so that actions at the
    // same time keep their order in the file: a key's down and up both at 1 second must not swap.
    std::stable_sort(out.begin(), out.end(), [](const ScenarioAction& a, const ScenarioAction& b) { return a.at < b.at; });
    return out;
}

// Runs every action that has come due, so one long frame may run several in a row. Returns false
// when a quit is reached, leaving the actions after it unrun.
bool ScenarioPlayer::apply(World& world, double realtime) {
    // The small tolerance absorbs rounding in a summed clock: ten steps of 0.1 add up to just
    // under 1, and an action at 1 should still run on that frame rather than the next.
    while (next_ < actions_.size() && actions_[next_].at <= realtime + 1e-9) {
        // The position moves on before the action runs, so an action is tried once even if it
        // fails.
        const ScenarioAction& a = actions_[next_++];
        if (a.kind == ScenarioAction::Kind::Quit) {
            log::info("scenario: quit at line {}", a.line);
            return false;
        }
        run(world, a);
    }
    return true;
}

// Hands the queued names over and leaves the queue empty, so a name is given to the caller only
// once.
std::vector<std::string> ScenarioPlayer::takeScreenshots() { return std::exchange(shots_, {}); }

void ScenarioPlayer::run(World& world, const ScenarioAction& a) {
    using K = ScenarioAction::Kind;
    auto warn = [&](const std::string& why) { log::warn("scenario line {}: {}", a.line, why); };
    switch (a.kind) {
        case K::Click:
        case K::Pointer: {
            // Looked up when the action is due, not when the file is parsed, so a scenario can
            // name objects that appear later in the run.
            GameObject* go = world.find(a.target);
            if (!go) {
                warn("no active object named '" + a.target + "'");
                return;
            }
            std::string why;
            auto& ui = world.service<ui::UiSystem>();
            bool ok = a.kind == K::Click ? ui.click(*go, &why) : ui.pointer(*go, a.down, &why);
            if (!ok) warn("cannot " + std::string(a.kind == K::Click ? "click" : "press") + " '" + a.target + "': " + why);
            return;
        }
        case K::Key: {
            std::string why;
            if (!world.service<InputSystem>().setKey(a.target, a.down, &why)) warn(why);
            return;
        }
        case K::Back: world.service<InputSystem>().backPressed(); return;
        case K::Touch: {
            // The parser lets only three phase words through, so whatever is neither "began" nor
            // "moved" is "ended".
            TouchPhase p = a.phase == "began" ? TouchPhase::Began : a.phase == "moved" ? TouchPhase::Moved : TouchPhase::Ended;
            std::string why;
            // The input model goes first and may refuse the touch; the UI is told only of touches
            // it accepted, so the two do not disagree about which fingers are down.
            if (!world.service<InputSystem>().touch(a.finger, Vector2(a.v.x, a.v.y), p, &why)) {
                warn("touch refused: " + why);
                return;
            }
            auto& ui = world.service<ui::UiSystem>();
            Vector2 pos(a.v.x, a.v.y);
            if (p == TouchPhase::Began) ui.pointerDown(a.finger, pos);
            else if (p == TouchPhase::Moved) ui.pointerMove(a.finger, pos);
            else ui.pointerUp(a.finger, pos);
            return;
        }
        case K::Tilt: {
            std::string why;
            if (!world.service<InputSystem>().setAcceleration(a.v, &why)) warn("tilt refused: " + why);
            return;
        }
        // Only the name is stored, as nothing is drawn at this point; the caller fetches it
        // through takeScreenshots.
        case K::Screenshot: shots_.push_back(a.target); return;
        case K::Background: {  // as a phone hides the app: off the screen, then paused
            AppLifecycle& life = world.service<AppLifecycle>();
            // Set before the pause is delivered, so suspended() is already true for the callbacks
            // that enterBackground runs.
            life.setSurfaceHidden(true);
            life.enterBackground();
            return;
        }
        case K::Foreground: {
            AppLifecycle& life = world.service<AppLifecycle>();
            // Cleared first for the same reason: the callbacks on the way back find the app no
            // longer suspended.
            life.setSurfaceHidden(false);
            life.enterForeground();
            return;
        }
        case K::LowMemory: world.service<AppLifecycle>().lowMemory(); return;
        // The apply loop handles a quit itself before it calls this method; the case is here so
        // that the switch names that kind too.
        case K::Quit: return;
    }
}

}  // namespace zel
