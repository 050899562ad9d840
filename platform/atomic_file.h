#pragma once

#include <string>
#include <string_view>

namespace platform {

// Writes bytes to path through a temporary file in the same folder, renamed into place:
// the target is either the old file or the whole new one. Refuses a path that names an
// input file of the run. Throws std::runtime_error with a message naming the file.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

// A temporary name beside path, for writers that produce the file themselves; it fits the
// folder whenever path does. Until it is committed or discarded, a signal that ends the
// program removes the file.
std::string TemporaryPathBeside(const std::string& path);

// Renames a finished temporary file over the target and syncs the folder; removes the
// temporary when the target is an input of the run or the rename fails. The caller has
// synced the temporary file.
void CommitTemporary(const std::string& temporary, const std::string& path);

// Removes a temporary file that will not be committed.
void DiscardTemporary(const std::string& temporary);

} // namespace platform
