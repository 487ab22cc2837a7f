#pragma once
// Crash reports. When the program is killed by a fatal signal (a bad memory access, an abort, an
// illegal instruction or arithmetic, a bad system call), the handler writes a report into a
// private file of the per-user data folder: the signal, the faulting address, the call stack and
// the memory map for reading the stack. It uses only calls that are safe inside a signal handler,
// into a file opened beforehand, and then lets the signal end the process as before (a core dump
// where the system keeps them). The next start asks whether to keep the report or delete it.
#include <filesystem>
#include <string>

class IStartupPrompt;

// The product name: the caption of the crash messages and the base of the report's file name.
std::wstring DumpCaption();

// Installs the handler for the fatal signals, keeping the actions installed before, which the
// handler puts back before the signal goes on. Creates the data folder when it is missing and
// opens the report's file, still without a name. Later calls do nothing.
void InstallCrashDumpFilter();

// The report of the last crash, waiting for the user's answer: "Corvel.dmp" in the data folder.
std::filesystem::path PendingCrashReportPath();

enum class CrashReportOutcome {
  kNone,     // no report was waiting
  kKept,     // the user kept it; it now carries the time of the crash in its name
  kDeleted,  // the user did not want it
  kFailed,   // it could not be kept (the user was told why); it stays where it was
};

// When a report is waiting, asks whether to save it. Yes keeps it as
// "Corvel-<yyyyMMdd-HHmmss>.dmp" (the time of the crash; "-2", "-3"... when that name is taken)
// and tells where it is; No deletes it.
CrashReportOutcome OfferCrashReport(IStartupPrompt& prompt);
