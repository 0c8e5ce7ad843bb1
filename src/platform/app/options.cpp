/*
 * Turns the argument list into Options in one pass from left to right. The two lambdas in
 * parseOptions fetch an option's value from the next argument and move the loop index past it. The
 * first bad argument ends the parse with a reason in `error`, so a caller gets either complete
 * Options or none. When an option is repeated, the last value stands.
 */
#include "platform/app/options.h"

#include "platform/app/parse_number.h"
#include "platform/log/log.h"

#include <charconv>
#include <cmath>

namespace zel {

// Printed as it stands by App::main, so the text must end with its own newline. An option added to
// parseOptions has to be added here by hand.
const char* usageText() {
    return "usage: zelvaro [--headless] [--data-dir DIR] [--assets DIR] [--scene NAME] [--car N]\n"
           "               [--script FILE] [--seconds S] [--report FILE] [--log-level LEVEL]\n"
           "               [--width W] [--height H] [--fullscreen] [--quality Q] [--gles] [--autodrive]\n"
           "       zelvaro --help | --version\n";
}

const char* versionText() { return "zelvaro 1.0.0\n"; }
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
    Options o;
    // Starts at index 0, so `args` must not include the program's name: it would be refused as an
    // unknown argument.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A value is the next argument; an empty one, or the next option, is no value.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            const std::string& next = args[i + 1];
            if (next.empty()) {
                error = a + " needs a value, got an empty one";
                return false;
            }
            // Only text longer than two characters that starts with "--" counts as an option. So
            // "--report -" gets its "-", and "--width -5" reaches the range check, which gives the
            // more useful message.
            if (next.size() > 2 && next.compare(0, 2, "--") == 0) {
                error = a + " needs a value before " + next;
                return false;
            }
            out = args[++i];
            return true;
        };
        auto intValue = [&](int lo, int hi, int& out) {
            std::string v;
            if (!value(v)) return false;
            // `out` may already hold an out-of-range number when this fails; callers then return
            // nullopt, so it is never seen.
            if (!parseWholeInt(v, out) || out < lo || out > hi) {
                error = a + ": expected a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                        ", got '" + v + "'";
                return false;
            }
            return true;
        };
        std::string v;
        // Car and quality go through `n` because their fields are optional: unset has to stay
        // distinct from 0, which is a valid choice for both.
        int n = 0;
        // Asking for help or the version is answered whatever else the line holds.
        if (a == "--help" || a == "-h" || a == "--version") {
            // A fresh Options, so settings read earlier on the line are left out of the answer.
            Options asked;
            asked.help = a != "--version";
            asked.version = a == "--version";
            return asked;
        }
        if (a == "--headless") o.headless = true;
        else if (a == "--fullscreen") o.fullscreen = true;
        else if (a == "--gles") o.gles = true;
        else if (a == "--autodrive") o.autodrive = true;
        else if (a == "--data-dir") { if (!value(o.dataDir)) return std::nullopt; }
        else if (a == "--assets") { if (!value(o.assetsDir)) return std::nullopt; }
        else if (a == "--scene") { if (!value(o.scene)) return std::nullopt; }
        else if (a == "--script") { if (!value(o.script)) return std::nullopt; }
        else if (a == "--report") { if (!value(o.report)) return std::nullopt; }
        else if (a == "--car") { if (!intValue(0, 9, n)) return std::nullopt; o.car = n; }
        else if (a == "--width") { if (!intValue(16, 16384, o.width)) return std::nullopt; }
        else if (a == "--height") { if (!intValue(16, 16384, o.height)) return std::nullopt; }
        else if (a == "--quality") { if (!intValue(0, 5, n)) return std::nullopt; o.quality = n; }
        else if (a == "--seconds") {
            if (!value(v)) return std::nullopt;
            double s = 0;
            // Zero is accepted and differs from leaving the option out, which sets no time limit.
            if (!parseFiniteDouble(v, s) || s < 0) {
                error = "--seconds: expected a number of seconds, got '" + v + "'";
                return std::nullopt;
            }
            o.seconds = s;
        } else if (a == "--log-level") {
            if (!value(o.logLevel)) return std::nullopt;
            // Parsed only to check the text; Options keeps the string and App::main parses it
            // again.
            log::Level l;
            if (!log::parseLevel(o.logLevel, l)) {
                error = "--log-level: expected debug, info, warning, error or off, got '" + o.logLevel + "'";
                return std::nullopt;
            }
        } else {
            // Names are matched whole, so "--width=800" ends up here too: a value must be a
            // separate argument.
            error = "unknown argument '" + a + "'";
            return std::nullopt;
        }
    }
    return o;
}

}  // namespace zel
