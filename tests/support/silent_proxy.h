#pragma once

#include <cstddef>
#include <string>
#include <thread>

// A network that stops passing data, for the tests' PostgreSQL server: a port on 127.0.0.1
// that hands each connection on to the server's socket until the client has sent budget
// bytes on it; from then on it passes nothing either way and reads nothing, as a cable
// pulled out would, until the client closes. The server then learns the connection is gone.
namespace testpg {

class SilentProxy {
public:
    explicit SilentProxy(std::size_t budget);
    ~SilentProxy();
    SilentProxy(const SilentProxy&) = delete;
    SilentProxy& operator=(const SilentProxy&) = delete;

    // libpq's key=value string for database as user, through the proxy.
    std::string Connection(const std::string& database, const std::string& user = "postgres") const;

private:
    void Serve();

    std::size_t budget_;
    int listener_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

} // namespace testpg
