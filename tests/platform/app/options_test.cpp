// The command line: what each option reads into, what it refuses, and that --help, the synopsis
// and the parser describe the same options.
#include "platform/app/options.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

namespace zel {
namespace {

// Splits a command line at white space into the argument list that parseOptions takes, so no
// argument in these tests can contain a space. Good lines are checked field by field and bad ones
// by the exact error text. The help test pulls the option names out of the synopsis and looks each
// one up in the help text and in the parser, so an option missing from either fails by name.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

TEST(Options, EveryOptionReadsItsValue) {
    std::string error;
    // Car 9, height 16 and quality 0 sit at the ends of their accepted ranges, and the lone dash
    // after --report must be read as a value, not as an option.
    auto o = parseOptions(words("--headless --data-dir /d --assets /a --scene Level3 --car 9 --script s.txt --seconds 2.5 "
                                "--report - --log-level warn --width 640 --height 16 --fullscreen --quality 0 --gles --autodrive"),
                          error);
    ASSERT_TRUE(o) << error;
    EXPECT_TRUE(o->headless);
    EXPECT_EQ(o->dataDir, "/d");
    EXPECT_EQ(o->assetsDir, "/a");
    EXPECT_EQ(o->scene, "Level3");
    EXPECT_EQ(o->car, 9);
    EXPECT_EQ(o->script, "s.txt");
    EXPECT_EQ(o->seconds, 2.5);
    EXPECT_EQ(o->report, "-");
    EXPECT_EQ(o->logLevel, "warn");
    EXPECT_EQ(o->width, 640);
    EXPECT_EQ(o->height, 16);
    EXPECT_TRUE(o->fullscreen);
    EXPECT_EQ(o->quality, 0);
    EXPECT_TRUE(o->gles);
    EXPECT_TRUE(o->autodrive);
    EXPECT_FALSE(o->help || o->version);

    auto plain = parseOptions({}, error);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->headless || plain->car || plain->seconds || plain->quality);
    EXPECT_EQ(plain->width, 1280);
    EXPECT_EQ(plain->logLevel, "info");
}

TEST(Options, BadValuesAreOneLineErrors) {
    // The numbers lie just outside their ranges. A value such as -1 is read and then refused by
    // range, while a word starting with two dashes means that the value is missing.
    const std::pair<std::string, std::string> cases[] = {
        {"--car 10", "--car: expected a whole number from 0 to 9, got '10'"},
        {"--car -1", "--car: expected a whole number from 0 to 9, got '-1'"},
        {"--quality 2x", "--quality: expected a whole number from 0 to 5, got '2x'"},
        {"--width 15", "--width: expected a whole number from 16 to 16384, got '15'"},
        {"--seconds -1", "--seconds: expected a number of seconds, got '-1'"},
        {"--seconds inf", "--seconds: expected a number of seconds, got 'inf'"},
        {"--log-level loud", "--log-level: expected debug, info, warning, error or off, got 'loud'"},
        {"--scene", "--scene needs a value"},
        {"--report --headless", "--report needs a value before --headless"},
        {"--headless yes", "unknown argument 'yes'"},
        {"-x", "unknown argument '-x'"},
    };
    for (const auto& [line, want] : cases) {
        SCOPED_TRACE(line);
        std::string error;
        EXPECT_FALSE(parseOptions(words(line), error));
        EXPECT_EQ(error, want);
    }
    // A switch takes no value, so the word after it is read as the next option.
    std::string error;
    auto o = parseOptions(words("--gles --scene Menu"), error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->scene, "Menu");
}

TEST(Options, HelpAndVersionWinOverWhatFollows) {
    std::string error;
    auto h = parseOptions(words("--headless --help --car 99"), error);
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->help);
    // Even the switch given before --help is not kept in the result.
    EXPECT_FALSE(h->headless);
    auto v = parseOptions(words("--version --bogus"), error);
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->version);
    // Arguments are read from left to right, so a bad value ahead of --help still ends in an
    // error.
    EXPECT_FALSE(parseOptions(words("--car 99 --help"), error));
}

// Every option of the synopsis has a line of --help that starts with it, the parser knows it,
// and the exit statuses are listed.
TEST(Options, HelpListsEveryOptionOfTheSynopsis) {
    const std::string usage = usageText();
    const std::string help = helpText();
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the help begins with the synopsis.
    ASSERT_EQ(help.rfind(usage, 0), 0u);
    std::set<std::string> named;
    // Matches a bracketed option with or without a value name in capitals. The second group keeps
    // its leading space, so name and value can be joined as they stand.
    const std::regex bracket(R"(\[(--[a-z-]+)( [A-Z]+)?\])");
    for (std::sregex_iterator it(usage.begin(), usage.end(), bracket), end; it != end; ++it) {
        const std::string name = (*it)[1], value = (*it)[2];
        named.insert(name);
        // The line break and indent before the name and the two spaces after it keep a longer
        // option with the same beginning from matching.
        EXPECT_NE(help.find("\n  " + name + value + "  "), std::string::npos) << name << " has no line of its own";
        std::vector<std::string> args{name};
        if (!value.empty()) args.push_back("x");
        std::string error;
        parseOptions(args, error);
        // Many options refuse "x" as a value, which is fine here: only an unknown option counts as
        // a failure.
        EXPECT_EQ(error.find("unknown argument"), std::string::npos) << name << ": " << error;
    }
    // Keeps the loop from passing without having checked anything, should the pattern stop
    // matching the synopsis.
    EXPECT_GE(named.size(), 15u);
    for (const char* line : {"\n  -h, --help  ", "\n  --version  ", "\nExit status:\n", "\n  0  ", "\n  2  "})
        EXPECT_NE(help.find(line), std::string::npos) << line;
    // Every line fits a terminal.
    std::istringstream in(help);
    for (std::string line; std::getline(in, line);) EXPECT_LE(line.size(), 100u) << line;
}

TEST(Options, VersionNamesTheBuild) {
    const std::string v = versionText();
    // The word before the date, with its optional plus sign, may be absent; the three-part version
    // and the date may not.
    EXPECT_TRUE(std::regex_match(v, std::regex(R"(zelvaro \d+\.\d+\.\d+\nbuild (\w+\+? )?\d{4}-\d{2}-\d{2}\n)"))) << v;
}

}  // namespace
}  // namespace zel
