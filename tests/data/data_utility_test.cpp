/*
 * Runs the progress store against real files: a test launches data_utility in its own World over a
 * temporary folder, then reads DataFile.dat back with readPlayerData or looks at what else lies in
 * the folder. The store's instance, the save path, Game_Manager::next_level and the log capture
 * are process-wide, so the fixture resets them around each test. A relaunch inside a test needs
 * data_utility::instance.reset() first, because a store that finds another one registered is
 * destroyed.
 */
#include "data/data_utility.h"
#include "gameplay/Game_Manager.h"
#include "platform/app/frame.h"
#include "platform/app/lifecycle.h"
#include "platform/core/assets.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/store/atomic_file.h"
#include "platform/store/temp_dir.h"
#include "support/temp_assets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>
#include <thread>

using namespace zel;

namespace {

struct ProgressStoreTest : ::testing::Test {
    test::TempDir dir;
    // Read while the fixture is constructed, which is before SetUp redirects the path, so it still
    // holds the folder to restore.
    std::filesystem::path previous = persistentDataPath();
    void SetUp() override {
        setPersistentDataPath(dir.path);
        data_utility::instance.reset();
        Game_Manager::next_level.clear();
        log::setPrint(false);
        log::setCapture(true);
        log::clearCaptured();
    }
    // The connectivity test leaves its reachability override set, so it is cleared here or it
    // would reach later tests.
    void TearDown() override {
        setReachabilityOverride(std::nullopt);
        data_utility::instance.reset();
        setPersistentDataPath(previous);
        log::setCapture(false);
        log::setPrint(true);
    }
    std::filesystem::path save() const { return dir / "DataFile.dat"; }
    // The checks are non-fatal: a missing or unreadable file marks the test failed but still
    // returns a record, so later comparisons may fail as well.
    playerData readSave() const {
        auto bytes = readWholeFile(save());
        playerData d;
        std::string why;
        EXPECT_TRUE(bytes && readPlayerData(*bytes, d, why)) << why;
        return d;
    }
    // Sees only what was captured since the last clearCaptured(), and the level must match
    // exactly.
    bool logged(log::Level level, const std::string& part) const {
        for (auto& l : log::captured()) {
            if (l.level == level && l.text.find(part) != std::string::npos) return true;
        }
        return false;
    }
    // Tests inspect the store and its file straight after this call with no frame run, so loading
    // and the first write must both finish inside AddComponent.
    static data_utility& launch(World& w) { return w.createObject("data_utility").AddComponent<data_utility>(); }
};

TEST_F(ProgressStoreTest, FirstLaunchWritesTheDefaultsAndTheSecondReadsThem) {
    {
        World w;
        launch(w);
        EXPECT_TRUE(logged(log::Level::Info, "file not found"));
    }
    ASSERT_TRUE(std::filesystem::exists(save()));
    // A record holding 777 in cash is expected to have this same length further down: stored
    // values do not change the size, only the library name's length does.
    EXPECT_EQ(std::filesystem::file_size(save()), 316 + kSaveLibraryName.size());
    playerData d = readSave();
    // Equality covers the whole record, so a field that gains a non-zero starting value must be
    // added here too.
    playerData want;
    want.rC_U = want.yC_U = want.gC_U = want.bC_U = want.hGy_U = want.hGr_U = want.goC_U = want.wtC_U = 1;
    want.rCN_U = want.bCN_U = 1;
    want.l1 = want.sou = want.mus = want.qs = 1;
    EXPECT_EQ(d, want);

    // Second launch: the file's values win over the creation values.
    d.t_C = 4321;
    d.l3 = 1;
    // Goes from 1 to 0, which catches a store that takes a stored zero for "not set" and keeps its
    // creation value.
    d.sou = 0;
    d.c_car = 7;
    ASSERT_TRUE(replaceFileAtomically(save(), writePlayerData(d)));
    data_utility::instance.reset();
    // Without this, the first launch's "file not found" line would still be captured and fail the
    // check below.
    log::clearCaptured();
    World w;
    data_utility& s = launch(w);
    EXPECT_FALSE(logged(log::Level::Info, "file not found"));
    EXPECT_EQ(s.total_cash, 4321);
    EXPECT_EQ(s.level3, 1);
    EXPECT_EQ(s.sound, 0);
    EXPECT_EQ(s.current_vehicle, 7);
    EXPECT_EQ(readSave(), d);  // and every launch rewrites it
}

TEST_F(ProgressStoreTest, DamagedFileIsKeptAsideAndReplaced) {
    const std::string junk = "not a save file at all";
    {
        std::ofstream(save()) << junk;
    }
    World w;
    data_utility& s = launch(w);
    EXPECT_EQ(s.total_cash, 0);
    std::vector<std::filesystem::path> kept;
    for (auto& e : std::filesystem::directory_iterator(dir.path)) {
        if (e.path().filename().string().find("damaged") != std::string::npos) kept.push_back(e.path());
    }
    ASSERT_EQ(kept.size(), 1u);
    auto bytes = readWholeFile(kept[0]);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), junk);
    EXPECT_TRUE(logged(log::Level::Warning, kept[0].filename().string()));
    EXPECT_EQ(readSave().l1, 1);  // a valid file again
}

// Whatever sits at the save path, the store starts: what it cannot use goes aside untouched, a
// whole record followed by stray bytes keeps the player's values, and a clean file replaces it.
TEST_F(ProgressStoreTest, UnusableSaveFilesAreKeptAsideAndTheGameGoesOn) {
    playerData mine;
    mine.t_C = 777;
    mine.l1 = mine.l2 = 1;
    std::vector<uint8_t> strayTail = writePlayerData(mine);
    strayTail.insert(strayTail.end(), {0x00, 0x2A, 0xFF});
    // More stray bytes than the game reads of a save: the record at the start still counts.
    std::vector<uint8_t> longTail = writePlayerData(mine);
    // 2u << 20 is 2,097,152, the count the warning must give, so the store has to report the full
    // length of the tail even though it reads only part of it.
    longTail.resize(longTail.size() + (2u << 20), 0x5A);
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        int cash;             // what the store holds afterwards
        std::string warning;  // part of the warning logged
        // Points at the local vectors above, which outlive the cases; null where there are no
        // bytes to compare.
        const std::vector<uint8_t>* original = nullptr;  // what is kept aside, as it was
    };
    // Opening a FIFO for reading blocks until a writer appears, so the store must check the file
    // type first or this test hangs.
    const std::vector<Case> cases = {
        {"a FIFO", [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, 0, "not a regular file"},
        {"a folder", [](const auto& p) { std::filesystem::create_directory(p); }, 0, "not a regular file"},
        {"stray bytes after the record", [&](const auto& p) { ASSERT_TRUE(replaceFileAtomically(p, strayTail)); },
         777, "3 stray bytes", &strayTail},
        {"two megabytes of stray bytes after the record",
         [&](const auto& p) { ASSERT_TRUE(replaceFileAtomically(p, longTail)); }, 777, "2097152 stray bytes", &longTail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case, so the count of kept files below cannot include one from an
        // earlier case.
        test::TempDir here;
        setPersistentDataPath(here.path);
        data_utility::instance.reset();
        log::clearCaptured();
        // A fatal assertion inside the lambda leaves only the lambda; the loop body carries on
        // with the set-up incomplete.
        c.make(here / "DataFile.dat");
        {
            World w;
            data_utility& s = launch(w);
            EXPECT_EQ(s.total_cash, c.cash);
            EXPECT_TRUE(logged(log::Level::Warning, c.warning));
        }
        std::vector<std::filesystem::path> kept;
        for (auto& e : std::filesystem::directory_iterator(here.path)) {
            // rfind with position 0 is a prefix test.
            if (e.path().filename().string().rfind("DataFile.dat.damaged-", 0) == 0) kept.push_back(e.path());
        }
        ASSERT_EQ(kept.size(), 1u);
        if (c.original) {
            EXPECT_EQ(readWholeFile(kept[0]), *c.original);  // the original, as it was
        }
        auto now = readWholeFile(here / "DataFile.dat");
        ASSERT_TRUE(now);
        EXPECT_EQ(now->size(), 316 + kSaveLibraryName.size());  // rewritten cleanly
        playerData d;
        std::string why, warning;
        // Loading alone would not prove a clean file, since a record with a tail is accepted too;
        // the exact size and the empty warning do.
        ASSERT_TRUE(readPlayerData(*now, d, why, &warning)) << why;
        EXPECT_EQ(warning, "");
        EXPECT_EQ(d.t_C, c.cash);
    }
    // The path still names the last case's folder, which went out of scope with the loop.
    setPersistentDataPath(dir.path);
}

// A save killed between writing its temporary and renaming it leaves "DataFile.dat.tmp-<pid>-<n>";
// the next start removes those of processes that are gone, and nothing else.
TEST_F(ProgressStoreTest, StaleTemporariesOfKilledSavesAreRemovedAtStart) {
    // The child leaves through _exit so that it runs none of the test program's exit handlers. The
    // parent must reap it, because an unreaped child still counts as an existing process.
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    // The parent process is certain to be running and is not this one, so its id stands for
    // another live game.
    const std::string dead = std::to_string(gone), alive = std::to_string(::getppid());
    const std::vector<std::string> removed = {"DataFile.dat.tmp-" + dead + "-0", "DataFile.dat.tmp-" + dead + "-163"};
    // Each name departs from the removable pattern in one respect, so loosening any part of the
    // match deletes one of them.
    const std::vector<std::string> keptNames = {
        "DataFile.dat.tmp-" + alive + "-2",  // another game still saving
        "DataFile.dat.tmp-" + dead,          // not our pattern
        "DataFile.dat.tmp-" + dead + "-1x",
        "DataFile.dat.tmp-x-1",
        "prefs.sqlite.tmp-" + dead + "-1",  // not the save file's
        "DataFile.dat.damaged-20260101-000000",
    };
    for (const auto& n : removed) std::ofstream(dir / n) << "x";
    for (const auto& n : keptNames) std::ofstream(dir / n) << "x";
    World w;
    launch(w);
    for (const auto& n : removed) EXPECT_FALSE(std::filesystem::exists(dir / n)) << n;
    for (const auto& n : keptNames) EXPECT_TRUE(std::filesystem::exists(dir / n)) << n;
}

TEST_F(ProgressStoreTest, UnlockingTheNextLevel) {
    test::SourceAssets assets;  // what each level unlocks is in the levels table
    struct Case {
        const char* completed;
        int unlockedIndex;  // 2..6, or 0 for none
        const char* next;
        bool saves;
    };
    // Level6 has nothing after it and must not write at all, while the unknown Level9 unlocks
    // nothing but still saves.
    for (Case c : {Case{"Level1", 2, "Level2", true}, Case{"Level3", 4, "Level4", true},
                   Case{"Level5", 6, "Level6", true}, Case{"Level6", 0, "", false}, Case{"Level9", 0, "", true}}) {
        data_utility::instance.reset();
        Game_Manager::next_level.clear();
        // Otherwise the launch would load the previous case's unlocks.
        std::filesystem::remove(save());
        World w;
        data_utility& s = launch(w);
        // The launch has just written a file of its own; with that gone, a file found later can
        // only come from Unlock_Nextlevel.
        std::filesystem::remove(save());
        s.Unlock_Nextlevel(c.completed);
        int levels[] = {s.level1, s.level2, s.level3, s.level4, s.level5, s.level6};
        // Starts at 2 because level1 is open from the start. For Level3 the index is 4, so
        // levels[3] must be 1 and the other four 0.
        for (int i = 2; i <= 6; ++i) EXPECT_EQ(levels[i - 1], i == c.unlockedIndex ? 1 : 0) << c.completed << " level" << i;
        EXPECT_EQ(Game_Manager::next_level, c.next) << c.completed;
        EXPECT_EQ(std::filesystem::exists(save()), c.saves) << c.completed;
        // Level9 saves with index 0, which would read saved[-1].
        if (c.saves && c.unlockedIndex) {
            playerData d = readSave();
            int saved[] = {d.l1, d.l2, d.l3, d.l4, d.l5, d.l6};
            EXPECT_EQ(saved[c.unlockedIndex - 1], 1);
        }
    }
}

TEST_F(ProgressStoreTest, GoingToTheBackgroundWritesTheSaveFile) {
    World w;
    World::Scope scope(w);
    data_utility& s = launch(w);
    s.total_cash = 4321;  // changed, not yet saved
    w.service<AppLifecycle>().enterBackground();
    // The launch wrote 0, so 4321 can only come from the save made on entering the background.
    EXPECT_EQ(readSave().t_C, 4321);
}

TEST_F(ProgressStoreTest, ASecondStoreIsDestroyedAndTheFirstKeepsItsValues) {
    World w;
    data_utility& first = launch(w);
    first.total_cash = 999;  // changed, not yet saved
    auto& second = w.createObject("data_utility").AddComponent<data_utility>();
    // Taken before the frame runs, since the reference `second` dangles once its object is
    // destroyed.
    Ref<GameObject> secondObject(&second.gameObject());
    runHeadlessFrames(w, 1);
    EXPECT_FALSE(secondObject);
    EXPECT_EQ(data_utility::instance.get(), &first);
    // The file still holds 0, so 999 shows that the second store did not load it over the first
    // one's values.
    EXPECT_EQ(first.total_cash, 999);
}

TEST_F(ProgressStoreTest, ConnectivityStaysTrueWhenTheNetworkGoes) {
    World w;
    data_utility& s = launch(w);
    // Headless seconds pass faster than the wall clock: let the echo to loopback answer before
    // Check reads it, 2 s of game time after the probe.
    runHeadlessFrames(w, 30);
    ASSERT_TRUE(s._ping);
    // Waits at most 300 × 10 ms, or 3 s of wall time.
    for (int i = 0; i < 300 && !s._ping->isDone(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(s._ping->isDone()) << "no ICMP echo from 127.0.0.1 on this machine";
    runHeadlessFrames(w, 120);
    ASSERT_TRUE(s.isInternetAccess);
    setReachabilityOverride(NetworkReachability::NotReachable);
    // 15 s of game time spans two 7 s probe intervals, so the flag has to survive probes made
    // while unreachable.
    runHeadlessFrames(w, 60 * 15);
    EXPECT_TRUE(s.isInternetAccess);
    // Probes run every 7 s of real time, also while the game is frozen.
    float due = s.lastCheck;
    w.time().timeScale = 0;
    // 8 s is longer than one interval, so a probe falls due even though scaled time stands still.
    runHeadlessFrames(w, 60 * 8);
    EXPECT_GT(s.lastCheck, due);
}

}  // namespace
