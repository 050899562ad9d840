#pragma once

#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace platform {

// SHA-256 of bytes given piece by piece as they are read, as 64 lower-case hexadecimal
// digits: what tells a report kept already.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Add(std::string_view bytes);
    // Of everything added; once, at the end.
    std::string Hex();

private:
    evp_md_ctx_st* context_;
};

std::string Sha256Hex(std::string_view bytes);

} // namespace platform
