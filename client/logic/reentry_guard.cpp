/*
 * Routes each re-entry report to one replaceable, process-wide handler.
 */
#include "logic/reentry_guard.h"

#include <cstdio>
#include <utility>

namespace Logic {
namespace {

void WriteToLog(const std::string& what) { std::fprintf(stderr, "phone logic: re-entry refused: %s\n", what.c_str()); }

ReentryHandler& Handler() {
  // Built on first use, so even calls during static initialisation find it ready.
  static ReentryHandler handler = WriteToLog;
  return handler;
}

}  // namespace

ReentryHandler SetReentryHandler(ReentryHandler handler) {
  // Keeps the stored handler callable, so ReportReentry needs no empty check.
  if (!handler) handler = WriteToLog;
  return std::exchange(Handler(), std::move(handler));
}

void ReportReentry(const std::string& what) {
  // Copy first: a handler may replace itself.
  ReentryHandler handler = Handler();
  handler(what);
}

}  // namespace Logic
