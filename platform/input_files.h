#pragma once

#include <string>

namespace platform {

// The files the tasks of this run have read. No file the program writes may replace one of
// them: a result saved over its own report or journal would leave nothing to redo it from.
// Files are told by identity (device and inode), so a link or another path to the same file
// is caught too. Safe from any thread.
void NoteInputFile(const std::string& path);

// A file that the run both reads and writes, such as the history: no output may take its
// place whatever it holds by then, nor while there is no file there yet. Told by identity
// when there is one, else by the folder it is in and its name.
void NoteInputPlace(const std::string& path);

// Throws std::runtime_error «Файл результата совпадает с входным файлом "<input>"» when
// path names a file that was noted as an input and has not changed since, or a noted
// place. A path that names no file yet is fine unless it is a noted place.
void RefuseInputAsOutput(const std::string& path);

} // namespace platform
