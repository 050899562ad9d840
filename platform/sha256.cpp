/*
 * Wraps an OpenSSL digest context for SHA-256: the constructor initialises it, Add feeds bytes,
 * and Hex finalises it and spells the digest in hex; any OpenSSL failure throws
 * std::runtime_error.
 */
#include "platform/sha256.h"

#include <stdexcept>

#include <openssl/evp.h>

namespace platform {

namespace {

[[noreturn]] void Failed() {
    throw std::runtime_error("не удалось вычислить SHA-256");
}

} // namespace

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
    if (!context_ || EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1) {
        // A throwing constructor runs no destructor, so the context is freed here; EVP_MD_CTX_free
        // accepts null.
        EVP_MD_CTX_free(context_);
        Failed();
    }
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(context_);
}

void Sha256::Add(std::string_view bytes) {
    if (EVP_DigestUpdate(context_, bytes.data(), bytes.size()) != 1)
        Failed();
}

std::string Sha256::Hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context_, digest, &size) != 1)
        Failed();
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * size);
    for (unsigned int i = 0; i < size; ++i) {
        // High nibble first: a byte 0x3c gives "3c".
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 0xf];
    }
    return hex;
}

std::string Sha256Hex(std::string_view bytes) {
    Sha256 sha;
    sha.Add(bytes);
    return sha.Hex();
}

} // namespace platform
