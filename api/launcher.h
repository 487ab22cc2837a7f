#pragma once
// Starting the program when it does not run: in place of the shell opening the dial file.
#include <sys/types.h>

#include <filesystem>

#include "platform/runtime/unique_fd.h"

namespace lindro::api {

// $LINDRO_PROGRAM when set, else "LindroU" in the folder of the library.
std::filesystem::path ProgramPath();

// A started program, watched through a process descriptor where the system has them.
struct Child {
  pid_t pid = -1;
  platform::runtime::UniqueFd pidfd;  // readable once the process has ended
};

// Starts the program in a session of its own, with its standard streams on /dev/null and none of
// the caller's other descriptors. 0, or the errno why it could not be started.
int StartProgram(const std::filesystem::path& program, Child& child);

// Collects the child when it has ended, without waiting. True when it has ended (or was collected
// by someone else); `failed` then tells whether it ended with an error or a signal.
bool CollectIfEnded(Child& child, bool* failed = nullptr);

// The result code for a program that could not be started, from the errno.
int StartFailureCode(int error);

}  // namespace lindro::api
