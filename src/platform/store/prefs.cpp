/*
 * Keeps settings in memory and mirrors them to a SQLite file. Setters change `values` at once and
 * queue the same change in `pending`; getters read `values` alone, so both work with no file open.
 * A flush takes the whole queue, writes it in one transaction and puts it back if that fails.
 * open() loads the file, sets a damaged one aside and lays the queued changes over what it read.
 * endFrame() flushes when something is queued, and checkpoint() moves the log into the main file
 * when the caller chooses.
 */
#include "platform/store/prefs.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <variant>

#include "platform/log/log.h"
#include "platform/store/atomic_file.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

using Value = std::variant<int, float, std::string>;
using ValueMap = std::map<std::string, Value, std::less<>>;

// The type tag stored beside each value; the values' SQLite storage classes alone cannot tell a
// float that happens to be whole, or a NaN (stored as NULL), from other types.
enum Kind : int { KindInt = 0, KindFloat = 1, KindString = 2 };

// `value` has no declared type, so SQLite keeps each value in the storage class it was bound with
// and converts nothing.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS prefs("
    "key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value) WITHOUT ROWID";

// Busy waits: generous while opening, short per frame (another process holding the lock must not
// stall the game; the writes stay queued and go next frame).
constexpr int kOpenBusyMs = 2000;
constexpr int kFrameBusyMs = 20;

// Owns one prepared statement. Finalizing null does nothing, so a Stmt that was not prepared, or
// that closeHandle() has already emptied, can be destroyed.
struct Stmt {
    sqlite3_stmt* s = nullptr;
    ~Stmt() { sqlite3_finalize(s); }
    Stmt() = default;
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    // The bindings are cleared because bound text is not copied: it points into strings of the
    // batch, which are gone after the flush.
    void reset() {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
};

// Extended codes keep the primary code in the low byte: 267 (SQLITE_CORRUPT_VTAB) & 0xff is 11,
// SQLITE_CORRUPT. Errors such as a locked file or a full disk say nothing against the content, so
// they do not count as damage.
bool isDamage(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string columnText(sqlite3_stmt* s, int col) {
    // The text is fetched before its length, since fetching may convert the value and change the
    // byte count. Using the length keeps zero bytes inside a string.
    const unsigned char* text = sqlite3_column_text(s, col);
    int bytes = sqlite3_column_bytes(s, col);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(bytes))
                : std::string();
}

// One queued change: a value to store, or nullopt to delete the key.
using PendingMap = std::map<std::string, std::optional<Value>, std::less<>>;

// deleteAll comes before `changes`, whatever the map holds: with deleteAll set and a queued a=1,
// the store ends up with just a=1.
struct Batch {
    bool deleteAll = false;
    PendingMap changes;
    bool empty() const { return !deleteAll && changes.empty(); }
};

// Replaces bytes that are not valid UTF-8 with U+FFFD, so a report can always be written.
std::string validUtf8(const std::string& in) {
    std::string out;
    out.reserve(in.size());
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const size_t n = in.size();
    size_t i = 0;
    while (i < n) {
        unsigned char c = p[i];
        // The lead byte gives the length and the first bits of the code point. A stray
        // continuation byte, or 0xf8 and above, matches no branch and leaves len 0, which is
        // refused below.
        size_t len = 0;
        uint32_t cp = 0;
        if (c < 0x80) len = 1, cp = c;
        else if ((c & 0xe0) == 0xc0) len = 2, cp = c & 0x1f;
        else if ((c & 0xf0) == 0xe0) len = 3, cp = c & 0x0f;
        else if ((c & 0xf8) == 0xf0) len = 4, cp = c & 0x07;
        bool ok = len > 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) {
            if ((p[i + k] & 0xc0) != 0x80) ok = false;
            else cp = (cp << 6) | (p[i + k] & 0x3f);
        }
        if (ok) {
            // The smallest code point that needs each length, to refuse overlong forms: the bytes
            // C0 AF decode to 0x2f, below the 0x80 that two bytes require. Surrogates and values
            // above 0x10ffff are refused as well.
            static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
            ok = cp >= kMin[len] && cp <= 0x10ffff && !(cp >= 0xd800 && cp <= 0xdfff);
        }
        if (ok) {
            out.append(in, i, len);
            i += len;
        } else {
            out += "\xef\xbf\xbd";
            // Moves on by one byte, not by `len`, so that a good character after a broken lead is
            // kept: E2 41 becomes U+FFFD followed by "A".
            ++i;
        }
    }
    return out;
}

// The float as the shortest decimal that reads back as it, so 0.1f reports as 0.1.
double reportNumber(float f) {
    if (!std::isfinite(f)) return static_cast<double>(f);
    char buf[64];
    // A plain cast of 0.1f to double would report 0.10000000149011612; going through text avoids
    // those digits. to_chars writes no terminator, so one byte is held back for it.
    auto res = std::to_chars(buf, buf + sizeof buf - 1, f);
    *res.ptr = '\0';
    return std::strtod(buf, nullptr);
}

}  // namespace

// Two mutexes keep getters and setters from waiting for the disk: `mutex` is held for work on the
// maps, `dbMutex` across file access.
struct Prefs::Impl {
    // Lock order: dbMutex before mutex, never the other way.
    mutable std::mutex mutex;  // values, pending
    // What the getters see, including changes that have not reached the file yet.
    ValueMap values;
    Batch pending;
    // Written under `mutex` together with `pending`, but read without it, so a frame with nothing
    // queued costs endFrame() one atomic load.
    std::atomic<bool> dirty{false};

    std::mutex dbMutex;  // the connection and its statements
    sqlite3* db = nullptr;
    fs::path file;
    Stmt begin, commit, rollback, upsert, erase, eraseAll;
    bool failing = false;  // the last commit failed (logged once until one succeeds)

    // Damaged means the content is bad and the file may be moved aside. Failed covers the rest,
    // such as a lock or a refused permission, where the file must stay where it is.
    enum class OpenResult { Ok, Damaged, Failed };

    // Runs before the Stmt members are destroyed, so the statements are finalized while the
    // connection is still there.
    ~Impl() { closeLocked(); }

    // --- memory side -------------------------------------------------------------------------

    void set(const std::string& key, Value v) {
        std::lock_guard lock(mutex);
        values.insert_or_assign(key, v);
        // The queue holds one entry per key, so setting the same key 60 times between two flushes
        // writes one row, with the last value.
        pending.changes.insert_or_assign(key, std::move(v));
        dirty = true;
    }

    void erase1(const std::string& key) {
        std::lock_guard lock(mutex);
        values.erase(key);
        // Queued even when `values` lacks the key: before open() the file may hold one that memory
        // has not seen.
        pending.changes.insert_or_assign(key, std::nullopt);
        dirty = true;
    }

    void eraseAllKeys() {
        std::lock_guard lock(mutex);
        values.clear();
        // Changes queued earlier would be wiped by the delete anyway. Those made afterwards enter
        // the emptied map and are written after it.
        pending.changes.clear();
        pending.deleteAll = true;
        dirty = true;
    }

    // Follows the same order as writeBatch(), clear first and then the changes, so that memory and
    // table end up equal.
    static void apply(ValueMap& into, const Batch& batch) {
        if (batch.deleteAll) into.clear();
        for (const auto& [key, change] : batch.changes) {
            if (change) into.insert_or_assign(key, *change);
            else if (auto it = into.find(key); it != into.end()) into.erase(it);
        }
    }

    // Puts a batch that failed to commit back under whatever was queued since.
    void requeue(Batch&& failed) {
        std::lock_guard lock(mutex);
        if (pending.deleteAll) return;  // a later DeleteAll supersedes the failed batch
        // try_emplace lets the newer change win: a failed {a=1, b=2} under a queued {a=5} gives
        // {a=5, b=2}. Setting `dirty` below makes the next endFrame() try again.
        for (auto& [key, change] : failed.changes) pending.changes.try_emplace(key, std::move(change));
        pending.deleteAll = failed.deleteAll;
        dirty = true;
    }

    // --- database side (dbMutex held) ----------------------------------------------------------

    std::string dbError() const { return db ? sqlite3_errmsg(db) : "no database"; }

    bool prepare(Stmt& st, const char* sql) {
        return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st.s, nullptr) == SQLITE_OK;
    }

    // Runs a statement with no rows wanted; returns the SQLite code.
    int run(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

    void closeHandle() {
        // The pointers are set to null so that a repeated close, or the Stmt destructors, do not
        // finalize them twice.
        for (Stmt* st : {&begin, &commit, &rollback, &upsert, &erase, &eraseAll}) {
            sqlite3_finalize(st->s);
            st->s = nullptr;
        }
        // The v2 form accepts statements that are still open, such as `mode` in tryOpen() when its
        // fail() runs, and frees the connection once they are finalized.
        if (db) sqlite3_close_v2(db);
        db = nullptr;
    }

    // Reads every row of the prefs table into `loaded` (whatever is readable, even when it fails
    // part way). The file is only read here.
    int loadRows(ValueMap& loaded, bool& foreign) {
        Stmt exists;
        // Asking the schema first separates a new file, which has no such table, from one whose
        // `prefs` table has other columns; the SELECT below would fail for both.
        int rc = sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'prefs'",
                                    -1, &exists.s, nullptr);
        if (rc != SQLITE_OK) return rc;
        rc = sqlite3_step(exists.s);
        if (rc == SQLITE_DONE) return SQLITE_OK;  // a new file
        if (rc != SQLITE_ROW) return rc;

        Stmt load;
        rc = sqlite3_prepare_v2(db, "SELECT key, kind, value FROM prefs", -1, &load.s, nullptr);
        if (rc != SQLITE_OK) {
            foreign = true;  // a table of that name that is not ours
            return rc;
        }
        while ((rc = sqlite3_step(load.s)) == SQLITE_ROW) {
            std::string key = columnText(load.s, 0);
            int kind = sqlite3_column_int(load.s, 1);
            switch (kind) {
                case KindInt: {
                    sqlite3_int64 v = sqlite3_column_int64(load.s, 2);
                    // A stored integer outside the range of int is pinned to its end instead of
                    // wrapping: 3000000000 loads as 2147483647.
                    loaded.insert_or_assign(std::move(key),
                                            static_cast<int>(std::clamp<sqlite3_int64>(v, INT_MIN, INT_MAX)));
                    break;
                }
                case KindFloat: {
                    // SQLite stores NaN as NULL.
                    float v = sqlite3_column_type(load.s, 2) == SQLITE_NULL
                                  ? std::nanf("")
                                  : static_cast<float>(sqlite3_column_double(load.s, 2));
                    loaded.insert_or_assign(std::move(key), v);
                    break;
                }
                case KindString: loaded.insert_or_assign(std::move(key), columnText(load.s, 2)); break;
                // The row is skipped in memory but not deleted from the file.
                default: log::warn("prefs: skipping a key of unknown kind {}", kind); break;
            }
        }
        // After an error `loaded` keeps the rows read so far, which open() can carry over into a
        // fresh file.
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }

    // SQLITE_OK and "ok" in `verdict` when the file's structure is sound.
    int quickCheck(std::string& verdict) {
        Stmt check;
        int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check.s, nullptr);
        if (rc != SQLITE_OK) return rc;
        rc = sqlite3_step(check.s);
        if (rc != SQLITE_ROW) return rc;
        // A sound file answers with the single row "ok", a broken one with a row per problem; the
        // first is enough for the log.
        verdict = columnText(check.s, 0);
        return SQLITE_OK;
    }

    // Works in two halves: read and check, then switch the journal mode, create the table and
    // prepare the statements. A path that does not end in Ok closes the handle, so a non-null `db`
    // afterwards means the store can be written.
    OpenResult tryOpen(const fs::path& path, ValueMap& loaded, std::string& why) {
        int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) {
            // SQLite normally hands back a connection even when opening fails; it holds the
            // message and still has to be closed.
            why = dbError();
            closeHandle();
            return OpenResult::Failed;
        }
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, kOpenBusyMs);
        auto fail = [&](int code) {
            // The message belongs to the connection, so it is copied before the close.
            why = dbError();
            closeHandle();
            return isDamage(code) ? OpenResult::Damaged : OpenResult::Failed;
        };

        // First look without changing anything, so that a damaged file is kept aside as it was.
        bool foreign = false;
        if ((rc = loadRows(loaded, foreign)) != SQLITE_OK) {
            if (foreign) {
                why = dbError();
                closeHandle();
                return OpenResult::Damaged;
            }
            return fail(rc);
        }
        std::string verdict;
        if ((rc = quickCheck(verdict)) != SQLITE_OK) return fail(rc);
        if (verdict != "ok") {
            why = "integrity check: " + verdict;
            closeHandle();
            return OpenResult::Damaged;
        }

        {
            Stmt mode;
            if ((rc = sqlite3_prepare_v2(db, "PRAGMA journal_mode=WAL", -1, &mode.s, nullptr)) != SQLITE_OK)
                return fail(rc);
            if ((rc = sqlite3_step(mode.s)) != SQLITE_ROW) return fail(rc);
            std::string got = columnText(mode.s, 0);
            if (got != "wal") log::warn("prefs: {} is not in WAL mode ({})", path.string(), got);
        }
        // In WAL mode NORMAL syncs at checkpoints rather than at each commit, which keeps that
        // wait out of the frame. A power loss may undo the latest commits but does not corrupt the
        // file.
        if ((rc = run("PRAGMA synchronous=NORMAL")) != SQLITE_OK) return fail(rc);
        // Checkpoints only where we call them: an automatic one is a frame hitch.
        sqlite3_wal_autocheckpoint(db, 0);
        if ((rc = run(kSchema)) != SQLITE_OK) return fail(rc);

        // IMMEDIATE takes the write lock at the start, so a file locked by another process fails
        // at BEGIN, before any row has been changed.
        if (!prepare(begin, "BEGIN IMMEDIATE") || !prepare(commit, "COMMIT") || !prepare(rollback, "ROLLBACK") ||
            !prepare(upsert,
                     "INSERT INTO prefs(key, kind, value) VALUES(?1, ?2, ?3) "
                     "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value") ||
            !prepare(erase, "DELETE FROM prefs WHERE key = ?1") || !prepare(eraseAll, "DELETE FROM prefs")) {
            why = dbError();
            closeHandle();
            return OpenResult::Failed;
        }
        sqlite3_busy_timeout(db, kFrameBusyMs);
        return OpenResult::Ok;
    }

    // Steps a statement to completion.
    int stepDone(Stmt& st) {
        int rc = sqlite3_step(st.s);
        // Reset whatever the outcome: a statement left in mid-step cannot be bound again and may
        // keep its transaction open.
        st.reset();
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }

    int bindKey(Stmt& st, const std::string& key) {
        // SQLITE_STATIC means no copy is made, so `key` must stay alive until the statement is
        // reset. The explicit length allows zero bytes in a key.
        return sqlite3_bind_text64(st.s, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
    }

    int writeChange(const std::string& key, const std::optional<Value>& change) {
        if (!change) {
            int rc = bindKey(erase, key);
            // The comma expression resets the statement yet returns the code of the failed bind.
            return rc == SQLITE_OK ? stepDone(erase) : (erase.reset(), rc);
        }
        int rc = bindKey(upsert, key);
        if (rc == SQLITE_OK) {
            if (const int* i = std::get_if<int>(&*change)) {
                sqlite3_bind_int(upsert.s, 2, KindInt);
                rc = sqlite3_bind_int64(upsert.s, 3, *i);
            } else if (const float* f = std::get_if<float>(&*change)) {
                sqlite3_bind_int(upsert.s, 2, KindFloat);
                // A double holds every finite float exactly, so the cast back in loadRows()
                // returns the same value.
                rc = sqlite3_bind_double(upsert.s, 3, *f);
            } else {
                const std::string& s = std::get<std::string>(*change);
                sqlite3_bind_int(upsert.s, 2, KindString);
                rc = sqlite3_bind_text64(upsert.s, 3, s.data(), s.size(), SQLITE_STATIC, SQLITE_UTF8);
            }
        }
        if (rc != SQLITE_OK) {
            upsert.reset();
            return rc;
        }
        return stepDone(upsert);
    }

    // All changes go into one transaction, so the file gets the whole batch or none of it. The
    // first failing step ends the loop and skips the commit.
    int writeBatch(const Batch& batch) {
        int rc = stepDone(begin);
        if (rc != SQLITE_OK) return rc;
        if (batch.deleteAll) rc = stepDone(eraseAll);
        for (auto it = batch.changes.begin(); rc == SQLITE_OK && it != batch.changes.end(); ++it)
            rc = writeChange(it->first, it->second);
        if (rc == SQLITE_OK) rc = stepDone(commit);
        // Some errors make SQLite roll back by itself, which turns autocommit on again; a ROLLBACK
        // would then fail. Otherwise the transaction is still open and would make the next BEGIN
        // fail.
        if (rc != SQLITE_OK && !sqlite3_get_autocommit(db)) stepDone(rollback);
        return rc;
    }

    // Commits the queue (dbMutex held). False when something stayed queued.
    bool flushLocked() {
        if (!db) return false;
        Batch batch;
        {
            std::lock_guard lock(mutex);
            if (pending.empty()) {
                dirty = false;
                return true;
            }
            // The queue is taken out whole, so setters can keep adding to a new one while the file
            // is written.
            batch = std::move(pending);
            // Needed after the move: moving a bool just copies it, so a set deleteAll would stay
            // behind and wipe the table again at the next flush.
            pending = Batch{};
            // Cleared under the same lock that empties the queue, so a set() right after it raises
            // the flag again and is not overlooked.
            dirty = false;
        }
        int rc = writeBatch(batch);
        if (rc == SQLITE_OK) {
            if (failing) log::info("prefs: saving to {} works again", file.string());
            failing = false;
            return true;
        }
        if (!failing) log::error("prefs: cannot save to {}: {}; keeping the changes queued", file.string(), dbError());
        failing = true;
        requeue(std::move(batch));
        return false;
    }

    // If the flush fails, the changes remain in `pending` and a later open() takes them up. The
    // TRUNCATE checkpoint then copies the log into the main file and empties it; SQLITE_BUSY just
    // means another connection is using the file, and the log stays for later.
    void closeLocked() {
        if (!db) return;
        if (!flushLocked()) log::error("prefs: unsaved changes to {} stay in memory only", file.string());
        int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        if (rc != SQLITE_OK && rc != SQLITE_BUSY) log::warn("prefs: checkpoint of {} failed: {}", file.string(), dbError());
        closeHandle();
    }
};

Prefs::Prefs() : impl_(std::make_unique<Impl>()) {}
Prefs::~Prefs() = default;

// Returns true once the file is usable, even if the first flush fails and its changes stay queued.
// On success `error` receives the note about a damaged file, or an empty string.
bool Prefs::open(const fs::path& file, std::string* error) {
    Impl& m = *impl_;
    std::lock_guard dbLock(m.dbMutex);
    // Comes before `file` changes, so what is queued for the previous file is written there.
    m.closeLocked();
    m.file = file;
    m.failing = false;

    ValueMap loaded;
    std::string why;
    auto result = m.tryOpen(file, loaded, why);
    std::string note;
    if (result == Impl::OpenResult::Damaged) {
        log::error("prefs: {} is damaged ({}); keeping it aside and starting a fresh one", file.string(), why);
        fs::path kept = keepDamagedFile(file);
        if (kept.empty()) {
            result = Impl::OpenResult::Failed;
            why = "damaged and cannot be moved aside";
        } else {
            // The log and its index belong to the damaged file; a fresh file must not pick them up.
            std::error_code ec;
            fs::path wal = file.string() + "-wal";
            if (fs::exists(wal, ec) && keepDamagedFile(wal).empty()) {
                result = Impl::OpenResult::Failed;
                why = "damaged and its log cannot be moved aside";
            } else {
                // This is an index that SQLite rebuilds from the log, so it is deleted rather than
                // kept.
                fs::remove(file.string() + "-shm", ec);
                note = "damaged file kept as " + kept.string();
                ValueMap fresh;
                result = m.tryOpen(file, fresh, why);
                if (result == Impl::OpenResult::Ok && !loaded.empty()) {
                    // Whatever could still be read goes into the fresh file (unless a DeleteAll
                    // made before opening asks for none of it).
                    std::lock_guard lock(m.mutex);
                    if (!m.pending.deleteAll) {
                        log::warn("prefs: carrying {} readable keys over to the fresh file", loaded.size());
                        // Queued as changes because the fresh file has none of these rows yet.
                        // try_emplace respects what was set before opening: a recovered a=1 under
                        // a queued a=7 leaves 7.
                        for (const auto& [key, value] : loaded) m.pending.changes.try_emplace(key, value);
                    }
                }
                // A second damaged result is final, so the recovery is not repeated.
                if (result == Impl::OpenResult::Damaged) result = Impl::OpenResult::Failed;
            }
        }
    }

    {
        std::lock_guard lock(m.mutex);
        // Rows from a file that cannot be used are dropped, and `values` then holds the queued
        // changes alone.
        if (result != Impl::OpenResult::Ok) loaded.clear();
        // Queued changes win over the file, including those made by other threads while it was
        // being read: with a=1 and b=2 in the file and a=3 and a delete of b in the queue, memory
        // holds a=3.
        Impl::apply(loaded, m.pending);
        m.values = std::move(loaded);
        m.dirty = !m.pending.empty();
    }
    if (result != Impl::OpenResult::Ok) {
        log::error("prefs: cannot open {} ({}); settings are kept in memory only", file.string(), why);
        if (error) *error = why;
        return false;
    }
    if (error) *error = note;
    m.flushLocked();  // queued writes (from before open, or carried over) reach the file now
    return true;
}

// The values stay readable afterwards, and new changes queue up until the next open().
void Prefs::close() {
    std::lock_guard dbLock(impl_->dbMutex);
    impl_->closeLocked();
}

bool Prefs::isOpen() const {
    std::lock_guard dbLock(impl_->dbMutex);
    return impl_->db != nullptr;
}

bool Prefs::HasKey(const std::string& key) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->values.find(key) != impl_->values.end();
}

namespace {
template <typename T>
T getAs(const ValueMap& values, const std::string& key, const T& def) {
    // A value of another type gives the default and is not converted: after SetInt("a", 3),
    // GetFloat("a", 0.5f) returns 0.5.
    auto it = values.find(key);
    if (it == values.end()) return def;
    const T* v = std::get_if<T>(&it->second);
    return v ? *v : def;
}
}  // namespace

int Prefs::GetInt(const std::string& key, int def) const {
    std::lock_guard lock(impl_->mutex);
    return getAs(impl_->values, key, def);
}

float Prefs::GetFloat(const std::string& key, float def) const {
    std::lock_guard lock(impl_->mutex);
    return getAs(impl_->values, key, def);
}

std::string Prefs::GetString(const std::string& key, const std::string& def) const {
    std::lock_guard lock(impl_->mutex);
    return getAs(impl_->values, key, def);
}

void Prefs::SetInt(const std::string& key, int v) { impl_->set(key, v); }
void Prefs::SetFloat(const std::string& key, float v) { impl_->set(key, v); }
void Prefs::SetString(const std::string& key, const std::string& v) { impl_->set(key, v); }
void Prefs::DeleteKey(const std::string& key) { impl_->erase1(key); }
void Prefs::DeleteAll() { impl_->eraseAllKeys(); }

// Waits for the database mutex, unlike endFrame(), so the queue has been tried against the file by
// the time it returns.
void Prefs::Save() {
    std::lock_guard dbLock(impl_->dbMutex);
    impl_->flushLocked();
}

void Prefs::endFrame() {
    if (!impl_->dirty.load()) return;
    // A frame must not wait for disk work on another thread. `dirty` stays set when this gives up,
    // which brings the next frame back here.
    std::unique_lock dbLock(impl_->dbMutex, std::try_to_lock);
    if (!dbLock) return;  // a checkpoint is running; next frame
    impl_->flushLocked();
}

void Prefs::checkpoint() {
    std::lock_guard dbLock(impl_->dbMutex);
    if (!impl_->db) return;
    int logFrames = 0, copied = 0;
    // PASSIVE copies what it can without waiting for other connections, so `copied` may stay below
    // `logFrames`, say 30 of 40; the rest is left for a later call. Getters and setters carry on
    // meanwhile, as `mutex` is not held.
    int rc = sqlite3_wal_checkpoint_v2(impl_->db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copied);
    if (rc != SQLITE_OK) log::warn("prefs: checkpoint of {} failed: {}", impl_->file.string(), impl_->dbError());
    else log::debug("prefs: checkpoint copied {} of {} log frames", copied, logFrames);
}

nlohmann::json Prefs::toJson() const {
    nlohmann::json out = nlohmann::json::object();
    std::lock_guard lock(impl_->mutex);
    for (const auto& [key, value] : impl_->values) {
        // Keys that differ just in invalid bytes become the same text here, and the one later in
        // map order fills the slot.
        nlohmann::json& slot = out[validUtf8(key)];
        if (const int* i = std::get_if<int>(&value)) slot = *i;
        else if (const float* f = std::get_if<float>(&value)) slot = reportNumber(*f);
        else slot = validUtf8(std::get<std::string>(value));
    }
    return out;
}

Prefs& Prefs::instance() {
    // The log is set up first so that it outlives the store, whose close at exit may still log.
    (void)log::level();
    static Prefs store;
    return store;
}

}  // namespace zel
