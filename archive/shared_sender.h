// Sends the frames of the archive file (where every frame goes first) on to
// a shared archive, in pieces, in a thread of its own. The file is the
// queue: how far the sending got is kept in it, per shared location, so
// that frames received while the server was away, or before the program
// was started again, are sent once it can be reached. A piece is stored
// whole or not at all; one that failed is sent again whole. Nobody ever
// waits for the server: the owner is told how things stand by a callback.
// Standard C++ (std::thread) and the archive interface only.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace orvek::archive {

struct SharedSendingStatus {
    enum class State { Starting, Sending, UpToDate, Paused };
    State state = State::Starting;
    std::int64_t waiting = -1;   // frames of the file the shared archive has not had yet; -1: not known yet
    std::int64_t sent = 0;       // frames sent since the sender started
    std::string why;             // Paused: why, never with a password
    std::int64_t retryInMs = 0;  // Paused: when the next try comes
};

struct SharedSendingOptions {
    std::string filePath;        // the archive file: the queue
    std::string sharedLocation;  // a postgresql:// location as given (a password in it is used, never shown)
    std::string station;         // each delivery's station
    std::size_t pieceFrames = 2000;
    // After a failure the next try comes after firstRetryMs, then twice as
    // long each time, at most longestRetryMs.
    std::int64_t firstRetryMs = 5000;
    std::int64_t longestRetryMs = 30000;
    // How often the file is looked at for new frames when nothing says so.
    std::int64_t lookEveryMs = 2000;
};

// One line for a status bar: where frames go and, when paused, why, how
// many wait and when it tries again.
std::string sharedSendingText(const SharedSendingStatus& status, const std::string& location);

class SharedArchiveSender {
public:
    // onStatus is called from the sender's thread whenever the status changes.
    using StatusCallback = std::function<void(const SharedSendingStatus&)>;
    SharedArchiveSender(SharedSendingOptions options, StatusCallback onStatus);
    // Stops after the piece being sent (a piece cut short is sent again by
    // the next sender): never waits for a server that does not answer
    // beyond the connection's own timeout.
    ~SharedArchiveSender();
    SharedArchiveSender(const SharedArchiveSender&) = delete;
    SharedArchiveSender& operator=(const SharedArchiveSender&) = delete;

    // Asks the thread to stop after the piece being sent, without waiting
    // for it (the destructor waits).
    void stop();
    // Stops and waits at most timeoutMs for the thread to end. False when
    // it has not (a server that stopped answering in the middle of a
    // piece; the piece is sent again by the next sender).
    bool stopWithin(std::int64_t timeoutMs);
    // After stopWithin said false: the thread is let go of and deletes the
    // sender itself when it ends; the owner must then release it, never
    // delete it. False when the thread has ended meanwhile: the owner
    // deletes it as usual.
    [[nodiscard]] bool abandon();
    // New frames are in the file: look now rather than at the next turn.
    // While the sending is paused it waits for its next try all the same
    // (a live session's frames would otherwise make it try every 2 s).
    void lookNow();
    SharedSendingStatus status() const;
    // Tries at once, paused or not, and waits until the sender found
    // nothing more to send after this call, at most timeoutMs. For tests
    // and a program that ends.
    bool waitUntilSent(std::int64_t timeoutMs);
    // The shared location without its password, as shown.
    const std::string& location() const { return shownLocation_; }

private:
    struct Connection;
    void run();
    void setStatus(const SharedSendingStatus& s);
    // Waits ms or until lookNow or stop; false when stopping.
    bool pause(std::int64_t ms);

    const SharedSendingOptions options_;
    const std::string shownLocation_;
    const StatusCallback onStatus_;
    mutable std::mutex mutex_;
    std::condition_variable wake_, looked_;
    SharedSendingStatus status_;
    bool stopping_ = false;
    bool lookAsked_ = false;
    bool paused_ = false;  // waiting for the next try after a failure
    // waitUntilSent asks for a look (askedLooks_); the thread notes the
    // last one it began with and, when it found nothing to send, says so.
    bool finished_ = false;   // run() has returned
    bool abandoned_ = false;  // the thread deletes the sender when it ends
    std::uint64_t askedLooks_ = 0;
    std::uint64_t emptyThrough_ = 0;
    std::thread thread_;
};

}  // namespace orvek::archive
