#pragma once

#include <string>

namespace platform {

// The temporary files of saves under way. A SIGINT, SIGTERM or SIGHUP that ends the program
// during a save would otherwise leave one behind, beside the user's file: the handler that
// InstallTemporaryFileCleanup sets removes every file kept here, then lets the signal end
// the program as it would have. Signals the program was told to ignore stay ignored.
void InstallTemporaryFileCleanup();

// A path to remove on such a signal until it is let go. Up to a fixed number of paths at
// once: the handler may only read what was set aside before it ran.
void KeepForCleanup(const std::string& path);
void LetGoOfCleanup(const std::string& path);

} // namespace platform
