#pragma once
// The analytics service: a collection switch, named events, a user id, user properties and the
// visit timing. The local sink keeps this run's event names (for the run report) and appends
// every event to the table `analytics` of the data directory's file "analytics.sqlite". The rows
// of a frame are handed over at the end of the frame and written in one transaction by the
// sink's writer thread, so neither a commit nor a WAL checkpoint stalls the main thread.
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace zel::sdk {

// The standard user property for the sign-up method.
inline const std::string kUserPropertySignUpMethod = "sign_up_method";

class Analytics {
public:
    virtual ~Analytics() = default;
    virtual void SetAnalyticsCollectionEnabled(bool on) = 0;
    // Throws std::invalid_argument for a name the service does not accept.
    virtual void LogEvent(const std::string& name) = 0;
    virtual void SetUserId(const std::string& id) = 0;
    virtual void SetUserProperty(const std::string& name, const std::string& value) = 0;
    virtual void SetMinimumSessionDuration(double seconds) = 0;
    virtual void SetSessionTimeoutDuration(double seconds) = 0;
    // Main thread, end of frame: writes what was logged this frame.
    virtual void flush() {}
    // Main thread, going to the background: everything logged so far is in the file on return.
    virtual void commit() { flush(); }
};

class LocalAnalytics : public Analytics {
public:
    // `file` empty: the data directory's analytics.sqlite, resolved at the first write (no data
    // directory: events are kept in memory only).
    explicit LocalAnalytics(std::filesystem::path file = {});
    ~LocalAnalytics() override;

    void SetAnalyticsCollectionEnabled(bool on) override;
    void LogEvent(const std::string& name) override;
    void SetUserId(const std::string& id) override;
    void SetUserProperty(const std::string& name, const std::string& value) override;
    void SetMinimumSessionDuration(double seconds) override;
    void SetSessionTimeoutDuration(double seconds) override;
    void flush() override;
    void commit() override;
    // Asks the writer to copy the write-ahead log into the file.
    void checkpoint();
    // Waits until everything handed over so far is written (tests, shutdown).
    void sync();

    // Event names logged in this run, in order.
    std::vector<std::string> eventNames() const;
    bool collectionEnabled() const;
    std::string userId() const;
    std::map<std::string, std::string> userProperties() const;
    double minimumSessionDuration() const;
    double sessionTimeoutDuration() const;
    // Rows written to the file so far by this sink.
    long rowsWritten() const;

    // Event names must start with a letter and hold at most 40 letters, digits or underscores.
    static bool validEventName(const std::string& name);

private:
    bool openDb();
    void writerLoop();
    mutable std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::thread writer_;
    bool quit_ = false;
    bool writing_ = false;
    bool checkpointWanted_ = false;
    std::filesystem::path file_;
    bool collection_ = true;
    std::string userId_;
    std::map<std::string, std::string> properties_;
    double minSession_ = 10, sessionTimeout_ = 1800;
    std::vector<std::string> names_;
    struct Row {
        double time;
        std::string name;
        std::string userId;
    };
    std::vector<Row> pending_;  // logged this frame
    std::vector<Row> handed_;   // handed to the writer
    void write(std::vector<Row>& rows);  // writer thread
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    bool dbFailed_ = false;
    long rows_ = 0;
};

}  // namespace zel::sdk
