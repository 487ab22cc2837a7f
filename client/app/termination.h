#pragma once
// Requests to end the program from outside: SIGTERM (the session ends, a service manager or
// `kill`), SIGINT (Ctrl+C in a terminal) and SIGHUP (the terminal went away). The handler only
// counts the request and writes one byte into a pipe, so that the event loop learns of it on the
// GUI thread and ends the program the orderly way, saving the data. A second request while the
// first is being carried out ends the process at once, as the signal would have without us.
#include <chrono>

namespace termination {

// Installs the handlers (once; later calls do nothing). False when the pipe cannot be made; the
// signals then keep their default action.
bool Install();

// The pipe's read end: readable after a request. -1 before Install.
int ReadFd();

// Whether a request has arrived since Install.
bool Requested();

// Empties the pipe (the count of requests stays). Call when the read end became readable.
void Drain();

// Waits for the time to pass; returns early, false, when a request arrives (or had arrived).
bool WaitFor(std::chrono::milliseconds duration);

}  // namespace termination
