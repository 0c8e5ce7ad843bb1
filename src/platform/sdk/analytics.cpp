/*
 * Buffers analytics events in memory and appends them to an SQLite table on a background thread.
 * LogEvent adds to pending_, flush moves those rows to handed_ and wakes the writer, and
 * writerLoop takes the whole of handed_ and passes it to write, which opens the database on first
 * need. One mutex guards the queues, flags and settings. The database handles are used outside
 * that mutex, by the writing thread alone until the destructor has joined it.
 */
#include "platform/sdk/analytics.h"

#include "platform/core/assets.h"
#include "platform/log/log.h"
#include "platform/core/world.h"

#include <sqlite3.h>

#include <cctype>
#include <stdexcept>

namespace zel::sdk {

LocalAnalytics::LocalAnalytics(std::filesystem::path file) : file_(std::move(file)) {}

// The order matters: flush hands over the last rows, the join lets the writer finish them, and
// only then are the handles released. The statement goes first because sqlite3_close refuses a
// connection that still has one.
LocalAnalytics::~LocalAnalytics() {
    flush();
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    if (writer_.joinable()) writer_.join();
    if (insert_) sqlite3_finalize(insert_);
    if (db_) sqlite3_close(db_);
}

bool LocalAnalytics::validEventName(const std::string& name) {
    // The cast is needed because isalpha and isalnum are undefined for negative char values.
    // "level_1" passes; "1level", "level-1" and a name of 41 characters do not.
    if (name.empty() || name.size() > 40 || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    }
    return true;
}

void LocalAnalytics::SetAnalyticsCollectionEnabled(bool on) {
    std::lock_guard lock(mutex_);
    collection_ = on;
}

void LocalAnalytics::LogEvent(const std::string& name) {
    // The name is checked before the collection switch, so a bad name throws even while collection
    // is off.
    if (!validEventName(name)) throw std::invalid_argument("analytics: event name \"" + name + "\" is not accepted");
    double t = 0;
    if (World* w = World::currentOrNull()) t = w->time().realtime;
    std::lock_guard lock(mutex_);
    if (!collection_) return;
    names_.push_back(name);
    // The row keeps the user id of this moment; a later SetUserId leaves earlier rows as they
    // were. Without a current world the time is 0.
    pending_.push_back(Row{t, name, userId_});
}

void LocalAnalytics::SetUserId(const std::string& id) {
    std::lock_guard lock(mutex_);
    userId_ = id;
}

void LocalAnalytics::SetUserProperty(const std::string& name, const std::string& value) {
    std::lock_guard lock(mutex_);
    properties_[name] = value;
}

void LocalAnalytics::SetMinimumSessionDuration(double seconds) {
    std::lock_guard lock(mutex_);
    minSession_ = seconds;
}

void LocalAnalytics::SetSessionTimeoutDuration(double seconds) {
    std::lock_guard lock(mutex_);
    sessionTimeout_ = seconds;
}

std::vector<std::string> LocalAnalytics::eventNames() const {
    std::lock_guard lock(mutex_);
    return names_;
}
bool LocalAnalytics::collectionEnabled() const {
    std::lock_guard lock(mutex_);
    return collection_;
}
std::string LocalAnalytics::userId() const {
    std::lock_guard lock(mutex_);
    return userId_;
}
std::map<std::string, std::string> LocalAnalytics::userProperties() const {
    std::lock_guard lock(mutex_);
    return properties_;
}
double LocalAnalytics::minimumSessionDuration() const {
    std::lock_guard lock(mutex_);
    return minSession_;
}
double LocalAnalytics::sessionTimeoutDuration() const {
    std::lock_guard lock(mutex_);
    return sessionTimeout_;
}
long LocalAnalytics::rowsWritten() const {
    std::lock_guard lock(mutex_);
    return rows_;
}

bool LocalAnalytics::openDb() {
    if (db_) return true;
    // A failed open is remembered, so the error is logged once and later batches give up at once.
    // An empty path is not marked as a failure.
    if (dbFailed_) return false;
    const std::filesystem::path file = file_;
    if (file.empty()) return false;  // no data directory: memory only
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    auto fail = [&](const char* what) {
        // The message must be read before the connection is closed. sqlite3_open can leave a
        // handle even when it fails, so that handle is closed here too.
        log::error("analytics: {} {}: {}", what, file.string(), db_ ? sqlite3_errmsg(db_) : "cannot open");
        if (insert_) sqlite3_finalize(insert_);
        insert_ = nullptr;
        if (db_) sqlite3_close(db_);
        db_ = nullptr;
        dbFailed_ = true;
        return false;
    };
    if (sqlite3_open(file.string().c_str(), &db_) != SQLITE_OK) return fail("cannot open");
    // With WAL and synchronous NORMAL a commit usually appends to the log without waiting for a
    // disk sync; a power cut may lose the latest commits but does not corrupt the file.
    const char* setup =
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
        "CREATE TABLE IF NOT EXISTS analytics (id INTEGER PRIMARY KEY AUTOINCREMENT, time REAL NOT NULL,"
        " name TEXT NOT NULL, user_id TEXT NOT NULL);";
    if (sqlite3_exec(db_, setup, nullptr, nullptr, nullptr) != SQLITE_OK) return fail("cannot set up");
    if (sqlite3_prepare_v2(db_, "INSERT INTO analytics (time, name, user_id) VALUES (?, ?, ?)", -1, &insert_, nullptr) !=
        SQLITE_OK)
        return fail("cannot prepare");
    return true;
}

void LocalAnalytics::flush() {
#if defined(__EMSCRIPTEN__)
    // A browser page has no threads: the rows handed over are written here, in one transaction.
    std::vector<Row> rows;
    {
        std::lock_guard lock(mutex_);
        if (pending_.empty()) return;
        rows.swap(pending_);
        if (file_.empty() && !persistentDataPath().empty()) file_ = persistentDataPath() / "analytics.sqlite";
    }
    write(rows);
    return;
#endif
    {
        std::lock_guard lock(mutex_);
        if (pending_.empty()) return;
        // Rows are appended, not swapped in, because the writer may not yet have taken those of an
        // earlier frame. Logging order is kept.
        for (auto& r : pending_) handed_.push_back(std::move(r));
        pending_.clear();
        if (!writer_.joinable()) {
            // The file is settled here, on the main thread, before the writer first needs it.
            if (file_.empty() && !persistentDataPath().empty()) file_ = persistentDataPath() / "analytics.sqlite";
            // The thread starts with the first flush that has rows. It blocks on mutex_ until this
            // scope ends, and file_ does not change after this point.
            writer_ = std::thread([this] { writerLoop(); });
        }
    }
    wake_.notify_one();
}

void LocalAnalytics::commit() {
    flush();
    sync();
}

void LocalAnalytics::checkpoint() {
    {
        std::lock_guard lock(mutex_);
        // Without a writer there is no log to copy. Requests made before the writer gets to them
        // merge into one.
        if (!writer_.joinable()) return;
        checkpointWanted_ = true;
    }
    wake_.notify_one();
}

void LocalAnalytics::sync() {
    std::unique_lock lock(mutex_);
    // An empty handed_ is not enough, since the writer empties it before writing; writing_ covers
    // that gap. With no writer the wait ends at once.
    idle_.wait(lock, [this] { return !writer_.joinable() || (handed_.empty() && !writing_); });
}

void LocalAnalytics::writerLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Rows come first, then a checkpoint, then quitting, and each job loops back to look
        // again. Setting quit_ therefore still lets all handed rows be processed.
        wake_.wait(lock, [this] { return quit_ || !handed_.empty() || checkpointWanted_; });
        if (!handed_.empty()) {
            std::vector<Row> rows;
            rows.swap(handed_);
            writing_ = true;
            // Writing runs unlocked so that LogEvent does not wait for the disk, and because write
            // locks mutex_ itself and would deadlock otherwise.
            lock.unlock();
            write(rows);
            lock.lock();
            writing_ = false;
            idle_.notify_all();
            continue;
        }
        if (checkpointWanted_) {
            checkpointWanted_ = false;
            lock.unlock();
            // A passive checkpoint copies what it can without waiting for other readers or
            // writers.
            if (db_) sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            lock.lock();
            continue;
        }
        if (quit_) {
            idle_.notify_all();
            return;
        }
    }
}

// Writer thread: one transaction for the rows of a frame (or of several, if it fell behind).
void LocalAnalytics::write(std::vector<Row>& rows) {
    if (!openDb()) return;
    bool ok = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    long n = 0;
    for (const Row& r : rows) {
        if (!ok) break;
        sqlite3_bind_double(insert_, 1, r.time);
        // SQLITE_STATIC makes SQLite keep the pointer instead of copying the text, so `rows` must
        // stay unchanged until the step is done.
        sqlite3_bind_text(insert_, 2, r.name.data(), static_cast<int>(r.name.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert_, 3, r.userId.data(), static_cast<int>(r.userId.size()), SQLITE_STATIC);
        ok = sqlite3_step(insert_) == SQLITE_DONE;
        // The statement must be reset before new values can be bound for the next row.
        sqlite3_reset(insert_);
        ++n;
    }
    // Rows count as written only once the commit succeeds. A failed batch is rolled back whole,
    // leaves rows_ unchanged and is not tried again.
    if (ok && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) {
        std::lock_guard lock(mutex_);
        rows_ += n;
    } else {
        log::error("analytics: writing {} events failed: {}", rows.size(), sqlite3_errmsg(db_));
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

}  // namespace zel::sdk

