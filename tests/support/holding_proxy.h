#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A server far away, for the tests: a TCP port on 127.0.0.1 that passes every byte both
// ways to and from a server's Unix socket, until it is told to hold them or a connection's
// client has sent its budget of bytes. Held, it passes none, as a network that stalls
// would, until it is let go; the programs on either side see only a slow peer. A client
// that closes a held connection closes it for the server too.
namespace testnet {

class HoldingProxy {
public:
    // Listens at once; throws std::runtime_error when it cannot. Each connection is held
    // for good once its client has sent budget bytes through it, as a cable pulled out
    // in the middle of a statement would be.
    explicit HoldingProxy(std::string unixSocket, std::size_t budget = SIZE_MAX);
    // Closes every connection and waits for its threads.
    ~HoldingProxy();
    HoldingProxy(const HoldingProxy&) = delete;
    HoldingProxy& operator=(const HoldingProxy&) = delete;

    int Port() const { return port_; }
    // libpq's key=value string for database as user, through the proxy.
    std::string Connection(const std::string& database, const std::string& user = "postgres") const;

    void Hold();
    void Release();
    // Held, with bytes waiting on one side that it has not passed.
    bool Withholding() const { return withholding_; }
    // Connections open through it now.
    int Connections() const { return open_; }

private:
    void Accept();
    void Pass(int client, int server);

    std::string unixSocket_;
    std::size_t budget_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> held_{false};
    std::atomic<bool> withholding_{false};
    std::atomic<int> open_{0};
    std::mutex mutex_;
    std::vector<std::thread> passing_;
    std::thread accepting_;
};

} // namespace testnet
