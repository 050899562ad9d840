#pragma once

#include <exception>
#include <string>

namespace platform {

// Why a system call failed, in the user's words: the system's own texts are English.
std::string SystemErrorText(int error);
// What ended a process, likewise.
std::string SignalText(int signal);

// The text of an error as the user is shown it. Our own errors say it already; those of
// the standard library (a file system error, memory running out) carry English texts.
std::string ErrorText(const std::exception& error);

} // namespace platform
