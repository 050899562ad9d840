/*
 * Forwards TCP connections on a loopback port to a Unix socket, with a switch to stall them. An
 * accepting thread pairs each client with a new Unix-socket connection and starts a Pass thread
 * for it. That thread copies bytes both ways unless held_ is set or the client has sent budget_
 * bytes. The threads share only atomics and the mutex-guarded thread list, and they poll with a
 * short timeout so that stop_ ends them.
 */
#include "tests/support/holding_proxy.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testnet {

namespace {

// Longest wait before a thread looks at stop_ and held_ again.
constexpr int kPollMs = 10;

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("HoldingProxy: " + what + ": " + std::strerror(errno));
}

int ConnectUnix(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// At most most bytes read from one side written to the other; -1 once either side is done.
ssize_t Forward(int from, int to, std::size_t most = SIZE_MAX) {
    char buffer[16384];
    const ssize_t got = ::read(from, buffer, std::min(sizeof buffer, most));
    if (got <= 0)
        return -1;
    for (ssize_t sent = 0; sent < got;) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE; partial sends
        // are repeated until every byte read is out.
        const ssize_t n =
            ::send(to, buffer + sent, static_cast<std::size_t>(got - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return -1;
        sent += n;
    }
    return got;
}

} // namespace

HoldingProxy::HoldingProxy(std::string unixSocket, std::size_t budget)
    : unixSocket_(std::move(unixSocket)), budget_(budget) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0)
        Fail("socket");
    // The port is left 0, so the kernel picks a free one, which getsockname reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener_);
        Fail("listen");
    }
    port_ = ntohs(address.sin_port);
    accepting_ = std::thread([this] { Accept(); });
}

HoldingProxy::~HoldingProxy() {
    // Joining the accepting thread first means no thread is added to passing_ while they are being
    // joined.
    stop_ = true;
    accepting_.join();
    ::close(listener_);
    const std::lock_guard lock(mutex_);
    for (std::thread& thread : passing_)
        thread.join();
}

std::string HoldingProxy::Connection(const std::string& database, const std::string& user) const {
    return "host=127.0.0.1 port=" + std::to_string(port_) + " dbname=" + database + " user=" + user;
}

void HoldingProxy::Hold() {
    held_ = true;
}

void HoldingProxy::Release() {
    // A connection past its budget sets withholding_ again at its next poll event.
    held_ = false;
    withholding_ = false;
}

void HoldingProxy::Accept() {
    while (!stop_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, kPollMs) <= 0)
            continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        const int server = ConnectUnix(unixSocket_);
        // With no server to reach, the client is closed at once, as a refused connection would be.
        if (server < 0) {
            ::close(client);
            continue;
        }
        ++open_;
        const std::lock_guard lock(mutex_);
        passing_.emplace_back([this, client, server] { Pass(client, server); });
    }
}

void HoldingProxy::Pass(int client, int server) {
    constexpr short kGone = POLLRDHUP | POLLHUP | POLLERR;
    pollfd ends[2] = {{client, POLLIN | POLLRDHUP, 0}, {server, POLLIN, 0}};
    std::size_t sent = 0; // by the client, passed on
    bool open = true;
    while (open && !stop_) {
        if (::poll(ends, 2, kPollMs) <= 0)
            continue;
        // Checked before forwarding, so Forward is never asked for zero bytes: with budget 100 and
        // 90 sent it reads at most 10, and after that the connection stays held even after
        // Release.
        if (held_ || sent >= budget_) {
            // Left unread, the bytes wait in the sockets as they would in a stalled network.
            withholding_ = true;
            // The client's hangup is still watched here, so closing a held connection closes the
            // server side too; unread data keeps poll returning at once, hence the sleep.
            open = (ends[0].revents & kGone) == 0;
            ::usleep(kPollMs * 1000);
            continue;
        }
        if (ends[0].revents != 0) {
            const ssize_t n = Forward(client, server, budget_ - sent);
            open = n > 0;
            sent += open ? static_cast<std::size_t>(n) : 0;
        }
        if (open && ends[1].revents != 0)
            open = Forward(server, client) > 0;
    }
    ::close(client);
    ::close(server);
    --open_;
}

} // namespace testnet
