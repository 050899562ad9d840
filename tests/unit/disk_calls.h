#pragma once

#include <string>
#include <vector>

// What the program asks of the disk: the unit tests are linked with --wrap=fsync and
// --wrap=rename (tests/CMakeLists.txt), so each such call made by the program's own code
// passes through here, and a DiskCalls alive at the time writes it down.
namespace diskcalls {

struct Call {
    enum Kind { Sync, Rename } kind;
    std::string path; // the file or folder synced, or the name renamed
    std::string to = {};
};

// Writes the calls down from construction to destruction; one at a time.
class DiskCalls {
public:
    DiskCalls();
    ~DiskCalls();
    DiskCalls(const DiskCalls&) = delete;
    DiskCalls& operator=(const DiskCalls&) = delete;

    std::vector<Call> Calls() const;
};

} // namespace diskcalls
