#pragma once

// The reader program seen from the programs that open workbooks: how it is started and
// kept apart, a reading started ahead, and the workbook built from what it hands over.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "spreadsheet/engine/formats/book_sink.h"

namespace engine {

class Workbook;

// The reader program, installed beside the programs that open workbooks.
inline constexpr const char* kBookReaderProgram = "pelvar-read-book";

// How a reader is kept apart from the caller. By default the reader program reads the file
// as a process of its own, with a time limit of two minutes and a limit on its memory.
// Tests and fuzz targets set run instead: it gets the reading work, which writes its answer
// to the descriptor it is handed, and returns those bytes or throws
// platform::ChildFailure; a reader still busy after limit is stuck.
struct ReaderIsolation {
    using Work = std::function<int(int out)>;
    std::function<std::string(const Work& work, std::chrono::milliseconds limit)> run = {};
    std::chrono::milliseconds limit{120000};
    // The program and its first arguments, the file's path comes last; empty: the reader
    // program beside the running one.
    std::vector<std::string> command = {};
    int64_t memory = ReadLimits::kMaxMemory;
};
// Tests and fuzz targets change it; {} brings the reader program back.
void SetReaderIsolation(ReaderIsolation isolation);

// Starts the reader program on path at once, for a caller that knows which workbook it
// opens next and has other work to do first. The next ReadContained of the same path takes
// what it read unless the file has changed since; any failure waits for ReadContained to
// tell it. Nothing when the isolation runs readers some other way.
void ReadAhead(const std::string& path);

// Has path read apart, as the isolation says (read is the work when it runs in this
// process), and builds the workbook, named name, from what the reader hands over; or
// throws BookError: a reader that crashes, hangs, runs out of memory or hands over
// nonsense gives "файл повреждён" like any damaged file. The workbook belongs to no
// application yet, so a failure half-way tells nobody of anything.
std::shared_ptr<Workbook> ReadContained(const std::string& path, const std::string& name,
                                        const BookReader& read);

} // namespace engine
