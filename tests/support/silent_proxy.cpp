/*
 * Runs a loopback TCP listener on its own thread. For each accepted client it opens a Unix-socket
 * connection to the test server and copies bytes both ways in a single poll loop. Each Link counts
 * the client bytes passed on, and once the count reaches the budget the link goes silent: its
 * server end is no longer read, and its client end is watched only for closing, after which the
 * link is erased and both descriptors are closed. The destructor stops the loop by closing the
 * wake pipe's write end, which makes the read end readable, and then joins the thread.
 */
#include "tests/support/silent_proxy.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <list>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "tests/support/postgres_server.h"

namespace testpg {

namespace {

// The server's socket in its folder: ".s.PGSQL.<port>".
std::string ServerSocket() {
    // Takes the first entry named .s.PGSQL.* that is not its .lock file.
    for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".s.PGSQL.") && !name.ends_with(".lock"))
            return entry.path().string();
    }
    throw std::runtime_error("no server socket in " + Folder());
}

int ConnectToServer() {
    const std::string path = ServerSocket();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most sun_path's size minus one bytes, so the zeroed address keeps a terminating
    // null.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0)
            ::close(fd);
        // -1 stands for no server connection; Step drops such a link on its first turn.
        return -1;
    }
    return fd;
}

// One client's connection and the server's end of it.
struct Link {
    int client, server;
    std::size_t sent = 0; // by the client, passed on
    bool silent = false;

    Link(int c, int s) : client(c), server(s) {}
    ~Link() {
        ::close(client);
        // server is -1 when ConnectToServer failed, so it is closed only when it is open.
        if (server >= 0)
            ::close(server);
    }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;
};

// Bytes passed on from one end to the other, at most most; -1 when an end is gone.
ssize_t Pass(int from, int to, std::size_t most) {
    char buffer[16384];
    // Reads at most most bytes, capped by the buffer, then loops until all of them are written, so
    // a partial write loses nothing.
    const ssize_t n = ::read(from, buffer, std::min(sizeof buffer, most));
    // End of file and errors give -1 and end the link; an interrupted read gives 0 and the link
    // stays.
    if (n <= 0)
        return n < 0 && errno == EINTR ? 0 : -1;
    for (ssize_t done = 0; done < n;) {
        const ssize_t written = ::write(to, buffer + done, static_cast<std::size_t>(n - done));
        if (written <= 0)
            return -1;
        done += written;
    }
    return n;
}

// What came from either end of a link; false when the link is over.
bool Step(Link& link, short fromClient, short fromServer, std::size_t budget) {
    // A link with no server, or whose client hung up or failed, ends here, silent or not.
    if (link.server < 0 || (fromClient & (POLLRDHUP | POLLHUP | POLLERR)) != 0)
        return false;
    if (link.silent)
        return true;
    if (fromClient & POLLIN) {
        // budget - link.sent caps the read so no more than budget client bytes get through: with
        // budget 100 and 90 sent, at most 10 are read.
        const ssize_t n = Pass(link.client, link.server, budget - link.sent);
        if (n < 0)
            return false;
        link.sent += static_cast<std::size_t>(n);
        // Reaching the budget exactly silences the link at once, before any server reply from this
        // round is passed.
        link.silent = link.sent >= budget;
    }
    // Server replies have no cap. POLLHUP is included so the read sees the server's end of file
    // and ends the link.
    if (!link.silent && (fromServer & (POLLIN | POLLHUP)) != 0)
        return Pass(link.server, link.client, SIZE_MAX) >= 0;
    return true;
}

} // namespace

SilentProxy::SilentProxy(std::size_t budget) : budget_(budget) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 is left in the address, so bind picks a free port, which getsockname then reads back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        ::pipe2(wake_, O_CLOEXEC) != 0)
        throw std::runtime_error("the proxy could not listen");
    port_ = ntohs(address.sin_port);
    // Started last, once every descriptor Serve polls is open.
    thread_ = std::thread([this] { Serve(); });
}

SilentProxy::~SilentProxy() {
    ::close(wake_[1]);
    // Waits for Serve to see the closed pipe; the descriptors it polls are closed only after that.
    thread_.join();
    ::close(wake_[0]);
    ::close(listener_);
}

std::string SilentProxy::Connection(const std::string& database, const std::string& user) const {
    return "host=127.0.0.1 port=" + std::to_string(port_) + " dbname=" + database + " user=" + user;
}

void SilentProxy::Serve() {
    std::list<Link> links;
    while (true) {
        // The wake pipe and the listener come first, then two entries per link in list order; the
        // walk below indexes from 2 on that layout.
        std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const Link& link : links) {
            // A silent link reads nothing: only the client's closing is watched.
            const short in = link.silent ? 0 : POLLIN;
            fds.push_back({link.client, static_cast<short>(in | POLLRDHUP), 0});
            fds.push_back({link.server, in, 0});
        }
        // No timeout: only activity on a descriptor, including the wake pipe, wakes the loop.
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            return;
        // Any event on the wake pipe ends the loop, and the list's destruction then closes every
        // link.
        if (fds[0].revents != 0)
            return;
        std::size_t i = 2;
        // New links are accepted only after this walk, so every link walked here has its two
        // entries in fds.
        for (auto link = links.begin(); link != links.end(); i += 2)
            link = Step(*link, fds[i].revents, fds[i + 1].revents, budget_) ? std::next(link)
                                                                            : links.erase(link);
        if (fds[1].revents & POLLIN) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0)
                links.emplace_back(client, ConnectToServer());
        }
    }
}

} // namespace testpg
