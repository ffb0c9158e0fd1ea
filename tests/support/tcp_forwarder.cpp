#include "tcp_forwarder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>

namespace orvek::test {

namespace {

// A listening socket on 127.0.0.1 and a free port.
int listenOnLoopback(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // Binding port 0 lets the system pick a free port, and getsockname reads it back into a. Any
    // failure closes the socket and returns -1, which listening() then reports.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    port = ntohs(a.sin_port);
    return fd;
}

}  // namespace

TcpForwarder::TcpForwarder(std::uint16_t target) : target_(target) {
    listener_ = listenOnLoopback(port_);
    if (listener_ >= 0) acceptor_ = std::thread([this] { acceptLoop(); });
}

TcpForwarder::~TcpForwarder() {
    // Set before the joins, so each loop sees it after its next 20 ms poll timeout and ends.
    stop_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    // Joined only after the acceptor, because the acceptor thread alone appends to pumps_; once it
    // is joined the vector no longer changes.
    for (auto& t : pumps_) t.join();
    if (listener_ >= 0) ::close(listener_);
}

void TcpForwarder::acceptLoop() {
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        // A 20 ms timeout rather than blocking, so stop_ is rechecked at least that often.
        if (::poll(&p, 1, 20) <= 0) continue;
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) continue;
        if (!forwarding_) {
            ::close(client);
            ++refused_;
            continue;
        }
        pumps_.emplace_back([this, client] { pump(client); });
    }
}

void TcpForwarder::pump(int client) {
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(target_);
    if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(server);
        ::close(client);
        return;
    }
    std::array<char, 16384> buffer{};
    bool open = true;
    while (open && !stop_) {
        // A stalled server's answers stay unread in its socket.
        pollfd p[2] = {{client, POLLIN, 0}, {server, static_cast<short>(stalled_ ? 0 : POLLIN), 0}};
        // Timeouts and poll errors both just loop, which rechecks stop_ and stalled_.
        if (::poll(p, 2, 20) <= 0) continue;
        for (int i = 0; i < 2 && open; ++i) {
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(p[i].fd, buffer.data(), buffer.size());
            // Zero means end of stream and a negative value means an error, from either side; both
            // end the whole connection, not only one direction.
            if (n <= 0) {
                open = false;
                break;
            }
            if (i == 0) {
                const std::size_t total = towardsServer_ += static_cast<std::size_t>(n);
                std::size_t armed = cutAt_;
                // The compare-exchange resets cutAt_ to 0 only if it still holds the armed value,
                // so if two pumps pass the mark together only one counts a cut. Example:
                // cutAfter(100) with 40 bytes already sent arms 140, and a read that takes the
                // total from 120 to 150 cuts.
                if (armed > 0 && total >= armed && cutAt_.compare_exchange_strong(armed, 0)) {
                    ++cuts_;
                    open = false;  // the bytes of this read never reach the server
                    break;
                }
            }
            const int to = i == 0 ? server : client;
            // Loops because send may write fewer than n bytes; a short write resumes at done.
            for (ssize_t done = 0; done < n;) {
                // A peer gone is a closed connection, not a SIGPIPE for the test.
                const ssize_t w = ::send(to, buffer.data() + done, static_cast<std::size_t>(n - done), MSG_NOSIGNAL);
                if (w <= 0) {
                    open = false;
                    break;
                }
                done += w;
            }
        }
    }
    ::shutdown(client, SHUT_RDWR);
    ::shutdown(server, SHUT_RDWR);
    ::close(client);
    ::close(server);
}

}  // namespace orvek::test
