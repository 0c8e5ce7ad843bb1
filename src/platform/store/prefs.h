#pragma once
// The game's persistent settings: string keys, each holding an int, a float or a string.
//
// Reads come from an in-memory copy loaded at open(); writes change that copy at once and are
// queued, and the queue is committed in one transaction by endFrame() (called by the frame loop)
// or Save(). The file is SQLite in WAL mode with automatic checkpoints off: the loop calls
// checkpoint() where a short stall does not show (loading screens, a worker thread).
//
// When the file cannot be opened the store logs an error and keeps working in memory. A damaged
// file is moved aside ("prefs.sqlite.damaged-<UTC time>"), never deleted, and a fresh one is made,
// holding whatever could still be read from the old one.
//
// Thread-safe: every member may be called from any thread.
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace zel {

class Prefs {
public:
    Prefs();
    ~Prefs();  // closes
    Prefs(const Prefs&) = delete;
    Prefs& operator=(const Prefs&) = delete;

    // Opens (creating if needed) the settings file, closing any earlier one. Values written before
    // this call, still queued, are kept on top of what the file holds. False when the file cannot
    // be used at all (the store then works in memory); true otherwise, with a note in `error` when a
    // damaged file had to be replaced.
    bool open(const std::filesystem::path& file, std::string* error = nullptr);
    // Commits pending writes, checkpoints, closes. Values stay readable in memory.
    void close();
    // True while a file backs the store.
    bool isOpen() const;

    bool HasKey(const std::string& key) const;
    // A key stored with another type reads as `def`.
    int GetInt(const std::string& key, int def = 0) const;
    float GetFloat(const std::string& key, float def = 0.f) const;
    std::string GetString(const std::string& key, const std::string& def = "") const;

    void SetInt(const std::string& key, int v);
    void SetFloat(const std::string& key, float v);
    void SetString(const std::string& key, const std::string& v);
    void DeleteKey(const std::string& key);
    void DeleteAll();

    // Commits pending writes now, waiting for a running checkpoint if need be.
    void Save();
    // Commits pending writes in one transaction. Never waits: when a checkpoint is running on
    // another thread, the writes stay queued for the next frame.
    void endFrame();
    // Copies the write-ahead log into the database file (passive: never blocks other writers).
    void checkpoint();

    // Every key with its value: a JSON object of key -> number or string (text made valid UTF-8).
    nlohmann::json toJson() const;

    // The process's store; the app opens it on the data directory.
    static Prefs& instance();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zel
