// Between a client and a server on 127.0.0.1, standing for the network in
// fault tests: it refuses connections (accepts and closes them at once) or
// forwards them, and can cut a connection in the middle of what it carries.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace orvek::test {

class TcpForwarder {
public:
    // Listens on 127.0.0.1, a free port; refuses until forward(true).
    explicit TcpForwarder(std::uint16_t target);
    ~TcpForwarder();
    TcpForwarder(const TcpForwarder&) = delete;
    TcpForwarder& operator=(const TcpForwarder&) = delete;

    bool listening() const { return listener_ >= 0; }
    std::uint16_t port() const { return port_; }
    void forward(bool on) { forwarding_ = on; }
    // Closes the connection that carries the bytes-th byte towards the
    // server from now on (that read never reaches it); once.
    void cutAfter(std::size_t bytes) { cutAt_ = towardsServer_ + bytes; }
    int cuts() const { return cuts_; }
    // While on, nothing the server sends reaches the client: a server that
    // stopped answering, its connections still open.
    void stall(bool on) { stalled_ = on; }
    int refused() const { return refused_; }

private:
    void acceptLoop();
    void pump(int client);

    std::uint16_t target_;
    std::uint16_t port_ = 0;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<bool> forwarding_{false};
    std::atomic<bool> stalled_{false};
    std::atomic<std::size_t> towardsServer_{0};  // over every connection
    std::atomic<std::size_t> cutAt_{0};
    std::atomic<int> cuts_{0};
    std::atomic<int> refused_{0};
    std::thread acceptor_;
    std::vector<std::thread> pumps_;  // only the acceptor's thread adds to it
};

}  // namespace orvek::test
