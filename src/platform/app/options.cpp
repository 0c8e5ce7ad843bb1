// The command line: one table of the options, read by the parser, the synopsis and --help.
#include "platform/app/options.h"

#include "platform/app/build_info.h"
#include "platform/app/parse_number.h"
#include "platform/log/log.h"

#include <functional>

namespace zel {

namespace {

// One option. `value` names what it takes ("DIR"); empty for a switch. `read` stores a value
// already checked to be present and non-empty; it returns false with `error` set when it cannot.
struct OptionDef {
    // Matched against the whole argument, dashes included.
    const char* name;
    // Must be an empty string for a switch, never null: the parser and the synopsis read its first
    // character.
    const char* value;
    const char* help;
    // May be called more than once in a run: a repeated option overwrites the field, so the last
    // one wins.
    std::function<bool(Options&, const std::string& value, std::string& error)> read;
};

// The assignment is also the return value, so reading a switch succeeds whenever it is reached.
OptionDef flag(const char* name, bool Options::*field, const char* help) {
    return {name, "", help, [field](Options& o, const std::string&, std::string&) { return (o.*field = true); }};
}

OptionDef text(const char* name, const char* value, std::string Options::*field, const char* help) {
    return {name, value, help, [field](Options& o, const std::string& v, std::string&) {
                o.*field = v;
                return true;
            }};
}

// A whole number from lo to hi, into an int or an optional<int>.
template <typename Field>
OptionDef whole(const char* name, const char* value, int lo, int hi, Field Options::*field, const char* help) {
    // Captures by value because the reader outlives this call. Only the pointer to the name is
    // copied, so the name must be a string that lasts as long as the table, as a literal does.
    return {name, value, help, [=](Options& o, const std::string& v, std::string& error) {
                int n = 0;
                // The parse comes first, so the range is tested only on a number that was really
                // read. With the range 0 to 9, "9" is stored, while "10", "3x" and "+3" are
                // refused with the same message.
                if (!parseWholeInt(v, n) || n < lo || n > hi) {
                    error = std::string(name) + ": expected a whole number from " + std::to_string(lo) + " to " +
                            std::to_string(hi) + ", got '" + v + "'";
                    return false;
                }
                // With an optional field, a given 0 stays distinct from an option that was not
                // given.
                o.*field = n;
                return true;
            }};
}

bool readSeconds(Options& o, const std::string& v, std::string& error) {
    double s = 0;
    // Zero is accepted; negative numbers, "nan", "inf" and trailing text such as "5s" are not.
    if (!parseFiniteDouble(v, s) || s < 0) {
        error = "--seconds: expected a number of seconds, got '" + v + "'";
        return false;
    }
    o.seconds = s;
    return true;
}

bool readLogLevel(Options& o, const std::string& v, std::string& error) {
    log::Level l;
    // The parsed level serves only as a check here; the text itself is what gets stored.
    if (!log::parseLevel(v, l)) {
        error = "--log-level: expected debug, info, warning, error or off, got '" + v + "'";
        return false;
    }
    o.logLevel = v;
    return true;
}

// Keep each help text to one short line: --help prints it beside the option's name.
const std::vector<OptionDef>& table() {
    // Built on the first call and constant from then on, so the pointers that find() returns stay
    // valid. The order of the entries is the order in the synopsis and in --help.
    static const std::vector<OptionDef> t = {
        flag("--headless", &Options::headless, "run with no window and no sound device, on a simulated clock"),
        text("--data-dir", "DIR", &Options::dataDir, "keep the save file and the settings store in DIR"),
        text("--assets", "DIR", &Options::assetsDir, "read the game's files from DIR instead of the installed ones"),
        text("--scene", "NAME", &Options::scene, "start in that scene instead of the start scene"),
        whole("--car", "N", 0, 9, &Options::car, "the garage's car, 0 to 9"),
        text("--script", "FILE", &Options::script, "play the scenario in FILE (one timed action a line)"),
        {"--seconds", "S", "quit after S seconds", readSeconds},
        text("--report", "FILE", &Options::report, "write the run report as JSON at exit (- for standard output)"),
        {"--log-level", "LEVEL", "debug, info (the default), warning, error or off", readLogLevel},
        whole("--width", "W", 16, 16384, &Options::width, "window width in pixels (default 1280)"),
        whole("--height", "H", 16, 16384, &Options::height, "window height in pixels (default 720)"),
        flag("--fullscreen", &Options::fullscreen, "start full screen (F11 or Alt+Enter switches)"),
        whole("--quality", "Q", 0, 5, &Options::quality, "graphics quality for this run, 0 (fastest) to 5"),
        flag("--gles", &Options::gles, "draw through OpenGL ES 3.0, as phones do"),
        flag("--autodrive", &Options::autodrive, "the computer driver drives the player's car in every level"),
        text("--replay", "FILE", &Options::replay, "play a recorded run in its level: re-simulated headless, watched in a window"),
    };
    return t;
}

// An exact match, so "--width=800" is not found: a value has to be an argument of its own.
const OptionDef* find(const std::string& name) {
    for (const OptionDef& d : table()) {
        if (name == d.name) return &d;
    }
    return nullptr;
}

std::string spelled(const OptionDef& d) { return *d.value ? std::string(d.name) + " " + d.value : std::string(d.name); }

// Words laid out in lines of at most `width` columns, every line after the first indented.
std::string wrapped(const std::string& first, const std::vector<std::string>& words, size_t width, size_t indent) {
    // Two strings grow together: the whole text, and the current line alone, which is there to be
    // measured.
    std::string out = first, line = first;
    for (const std::string& w : words) {
        // A line of 90 columns takes a word of 9 (90 + 1 + 9 = 100) but not one of 10. The second
        // test keeps a line that holds no more than its indent from being broken, so a word too
        // long for any line gets one to itself without a blank line before it.
        if (line.size() + 1 + w.size() > width && line.size() > indent) {
            out += "\n" + std::string(indent, ' ');
            line = std::string(indent, ' ');
        } else {
            out += " ";
            line += " ";
        }
        out += w;
        line += w;
    }
    return out + "\n";
}

}  // namespace

std::string usageText() {
    std::vector<std::string> words;
    // Each bracketed option is one word to the wrapper, so a line break never parts an option from
    // its value's name.
    for (const OptionDef& d : table()) words.push_back("[" + spelled(d) + "]");
    // The indent of 15 is the length of "usage: zelvaro" plus a space, which puts continued lines
    // under the first option.
    return wrapped("usage: zelvaro", words, 100, 15) + "       zelvaro --help | --version\n";
}

namespace {

struct Row {
    std::string left, right;  // an empty left continues the row above
};

// A heading and its rows, the right-hand texts in one column.
std::string section(const char* heading, const std::vector<Row>& rows) {
    size_t column = 0;
    // The widest left-hand text sets the column, so the padding below, column + 2 less the row's
    // own length, is at least 2 and cannot wrap round. In a section whose widest entry has 23
    // characters, one of 22 gets 3 spaces and an empty one gets 25.
    for (const Row& r : rows) column = std::max(column, r.left.size());
    std::string out = std::string("\n") + heading + ":\n";
    for (const Row& r : rows) out += "  " + r.left + std::string(column + 2 - r.left.size(), ' ') + r.right + "\n";
    return out;
}

}  // namespace

std::string helpText() {
    std::vector<Row> options;
    for (const OptionDef& d : table()) options.push_back({spelled(d), d.help});
    // These are added by hand because the parser answers them before it looks in the table.
    options.push_back({"-h, --help", "print this help and exit"});
    options.push_back({"--version", "print the version and the build, and exit"});
    return usageText() +
           "\nZelvaro, a stunt-driving game: pick a level and a car, and drive an elevated obstacle\n"
           "track to the finish. With no display the game runs headless.\n" +
           section("Options", options) +
           section("Files", {
                                {"$XDG_DATA_HOME/zelvaro", "the save file DataFile.dat and the settings store prefs.sqlite"},
                                {"", "(else ~/.local/share/zelvaro; --data-dir names another folder)"},
                                {"", "and replays/<level>.zrp, each level's fastest run (docs/replays.md)"},
                                {"$XDG_STATE_HOME/zelvaro", "the log zelvaro.log, and zelvaro.1.log before it (1 MiB each)"},
                                {"", "(else ~/.local/state/zelvaro)"},
                            }) +
           section("Exit status", {
                                      {"0", "a normal quit, and after --help or --version"},
                                      {"2", "a bad argument, file or scene (one line on standard error saying what and where)"},
                                  });
}

std::string versionText() { return std::string("zelvaro ") + build_info::version() + "\nbuild " + build_info::build() + "\n"; }

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Answered with a fresh Options, so whatever was read before is dropped, and the replay
        // check after the loop is not reached.
        if (a == "--help" || a == "-h" || a == "--version") {
            Options asked;
            asked.help = a != "--version";
            asked.version = a == "--version";
            return asked;
        }
        const OptionDef* d = find(a);
        if (!d) {
            error = "unknown argument '" + a + "'";
            return std::nullopt;
        }
        std::string value;
        // A switch skips this block and its reader gets an empty value.
        if (*d->value) {
            // A value is the next argument; an empty one, or the next option, is no value.
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return std::nullopt;
            }
            const std::string& next = args[i + 1];
            if (next.empty()) {
                error = a + " needs a value, got an empty one";
                return std::nullopt;
            }
            // Only a double dash followed by more text counts as the next option. A single "-"
            // therefore passes, as --report needs for standard output, and "--width -5" goes on to
            // be refused by the range check.
            if (next.size() > 2 && next.compare(0, 2, "--") == 0) {
                error = a + " needs a value before " + next;
                return std::nullopt;
            }
            // Steps past the value, so that the loop does not read it as an option.
            value = args[++i];
        }
        if (!d->read(o, value, error)) return std::nullopt;
    }
    // A replay brings its own level and car, and drives the car itself.
    if (!o.replay.empty()) {
        // Tested after the whole line is read, so the order of the options does not matter. The
        // car is an optional, so "--car 0" clashes too. When several clash, the first in this
        // order is named.
        const char* clash = !o.scene.empty() ? "--scene" : o.car ? "--car" : o.autodrive ? "--autodrive" : nullptr;
        if (clash) {
            error = std::string("--replay plays the level and car it recorded: leave out ") + clash;
            return std::nullopt;
        }
    }
    return o;
}

}  // namespace zel
