/*
 * Defines the two throwing helpers declared beside BookSink, each wrapping its text in a
 * BookError.
 */
#include "spreadsheet/engine/formats/book_sink.h"

namespace engine {

void Damaged(const std::string& detail) {
    throw BookError(std::string(kDamaged) + " (" + detail + ")");
}

void Unsupported(const std::string& what) {
    throw BookError("формат не поддерживается: " + what);
}

} // namespace engine
