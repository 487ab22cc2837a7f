#include "app/crash_report.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "app/language.h"
#include "app/startup_prompt.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/file_io.h"
#include "platform/paths/paths.h"
#include "platform/paths/write_folder.h"

namespace fs = std::filesystem;
namespace cp = platform::codepage;

namespace {

constexpr wchar_t kProductName[] = L"Corvel";
constexpr char kReportExtension[] = ".dmp";
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP};

// Everything the handler needs is prepared here at installation, so that it never allocates.
std::wstring g_caption;
struct sigaction g_previous[NSIG];
char g_reportPath[PATH_MAX];  // empty: no report can be written
char g_reportName[NAME_MAX + 1];
int g_folderFd = -1;          // the report's folder: made, linked and removed in it alone
char g_unnamedLink[64];       // "/proc/self/fd/<n>" of the unnamed report file
int g_unnamedFd = -1;
char g_programPath[PATH_MAX];
std::atomic<long> g_writerThread{0};
alignas(16) char g_alternateStack[64 * 1024];

// A small buffered writer that only calls write.
class ReportWriter {
 public:
  explicit ReportWriter(int fd) : fd_(fd) {}
  ~ReportWriter() { Flush(); }

  ReportWriter& Chars(const char* text) {
    for (; text && *text; ++text) Char(*text);
    return *this;
  }
  ReportWriter& Decimal(long long value) {
    if (value < 0) {
      Char('-');
      return Unsigned(0ull - static_cast<unsigned long long>(value), 10);
    }
    return Unsigned(static_cast<unsigned long long>(value), 10);
  }
  ReportWriter& Hex(unsigned long long value) {
    Chars("0x");
    return Unsigned(value, 16);
  }
  void Flush() {
    platform::paths::WriteAll(fd_, buffer_, used_);  // only write(2): safe in a signal handler
    used_ = 0;
  }

 private:
  void Char(char c) {
    if (used_ == sizeof buffer_) Flush();
    buffer_[used_++] = c;
  }
  ReportWriter& Unsigned(unsigned long long value, unsigned base) {
    char digits[24];
    int count = 0;
    do {
      digits[count++] = "0123456789abcdef"[value % base];
      value /= base;
    } while (value != 0);
    while (count > 0) Char(digits[--count]);
    return *this;
  }

  int fd_;
  char buffer_[512];
  size_t used_ = 0;
};

const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV, invalid memory access";
    case SIGBUS: return "SIGBUS, bus error";
    case SIGILL: return "SIGILL, illegal instruction";
    case SIGFPE: return "SIGFPE, arithmetic error";
    case SIGABRT: return "SIGABRT, aborted";
    case SIGSYS: return "SIGSYS, bad system call";
    case SIGTRAP: return "SIGTRAP, trap";
    default: return "fatal signal";
  }
}

bool HasFaultAddress(int signal) { return signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE; }

void CopyFile(const char* path, int to) {
  int from = open(path, O_RDONLY | O_CLOEXEC);
  if (from < 0) return;
  char buffer[1024];
  for (;;) {
    ssize_t n = read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || !platform::paths::WriteAll(to, buffer, static_cast<size_t>(n))) break;
  }
  close(from);
}

// Async-signal-safe from here to the end of OnFatalSignal.
void WriteReport(int signal, const siginfo_t* info) {
  if (g_reportPath[0] == '\0' || g_folderFd < 0) return;
  int fd = g_unnamedFd;
  if (fd < 0) {
    unlinkat(g_folderFd, g_reportName, 0);
    fd = openat(g_folderFd, g_reportName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  }
  if (fd < 0) {
    ReportWriter(STDERR_FILENO)
        .Chars("Corvel: fatal signal ")
        .Decimal(signal)
        .Chars("; no report could be written to ")
        .Chars(g_reportPath)
        .Chars("\n");
    return;
  }
  {
    ReportWriter out(fd);
    out.Chars("Corvel crash report\n");
    out.Chars("signal: ").Decimal(signal).Chars(" (").Chars(SignalName(signal)).Chars(")\n");
    if (info) {
      out.Chars("code: ").Decimal(info->si_code).Chars("\n");
      if (HasFaultAddress(signal)) out.Chars("address: ").Hex(reinterpret_cast<uintptr_t>(info->si_addr)).Chars("\n");
    }
    out.Chars("process: ").Decimal(getpid()).Chars("\n");
    out.Chars("thread: ").Decimal(syscall(SYS_gettid)).Chars("\n");
    out.Chars("time: ").Decimal(static_cast<long long>(time(nullptr))).Chars(" (seconds since 1970-01-01 UTC)\n");
    out.Chars("program: ").Chars(g_programPath).Chars("\n");
    out.Chars("\nbacktrace:\n");
  }
  void* frames[64];
  const int count = backtrace(frames, 64);
  backtrace_symbols_fd(frames, count, fd);
  ReportWriter(fd).Chars("\nmemory map:\n");
  CopyFile("/proc/self/maps", fd);
  fsync(fd);
  if (fd == g_unnamedFd) {
    // A report nobody answered yet makes room for this newer one.
    unlinkat(g_folderFd, g_reportName, 0);
    if (linkat(AT_FDCWD, g_unnamedLink, g_folderFd, g_reportName, AT_SYMLINK_FOLLOW) != 0) {
      ReportWriter(STDERR_FILENO)
          .Chars("Corvel: fatal signal ")
          .Decimal(signal)
          .Chars("; no report could be written to ")
          .Chars(g_reportPath)
          .Chars("\n");
      return;
    }
  } else {
    close(fd);
  }
  ReportWriter(STDERR_FILENO)
      .Chars("Corvel: fatal signal ")
      .Decimal(signal)
      .Chars("; report written to ")
      .Chars(g_reportPath)
      .Chars("\n");
}

void OnFatalSignal(int signal, siginfo_t* info, void*) {
  const long self = syscall(SYS_gettid);
  long writer = 0;
  if (g_writerThread.compare_exchange_strong(writer, self)) {
    WriteReport(signal, info);
  } else if (writer != self) {
    // Another thread is writing the report; it ends the process when it is done.
    for (;;) pause();
  }
  // Done, or failed inside the report itself: the signal takes its earlier course.
  sigaction(signal, &g_previous[signal], nullptr);
  raise(signal);
}

bool CopyInto(char* target, size_t size, const std::string& text) {
  if (text.size() >= size) {
    target[0] = '\0';
    return false;
  }
  std::memcpy(target, text.c_str(), text.size() + 1);
  return true;
}

// The message with its "%s" and "%d" placeholders filled in order.
std::wstring FormatMessage(std::wstring format, const std::wstring& text, int number = 0) {
  std::wstring out;
  bool textUsed = false;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == L'%' && i + 1 < format.size()) {
      wchar_t kind = format[i + 1];
      if (kind == L's' && !textUsed) {
        out += text;
        textUsed = true;
        ++i;
        continue;
      }
      if (kind == L'd') {
        out += std::to_wstring(number);
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

// A free name for a kept report, from the time of the crash.
fs::path KeptReportPath(const fs::path& pending, time_t when, int attempt) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string name = cp::NativePath(DumpCaption()).native() + "-" + stamp;
  if (attempt > 1) name += "-" + std::to_string(attempt);
  return pending.parent_path() / (name + kReportExtension);
}

}  // namespace

std::wstring DumpCaption() { return g_caption.empty() ? std::wstring(kProductName) : g_caption; }

fs::path PendingCrashReportPath() {
  return platform::paths::DataDirectory() / (cp::NativePath(DumpCaption()).native() + kReportExtension);
}

void InstallCrashDumpFilter() {
  static std::once_flag once;
  std::call_once(once, [] {
    // At most 259 characters, as the caption buffer always was.
    g_caption = std::wstring(kProductName).substr(0, 259);

    const fs::path report = PendingCrashReportPath();
    std::error_code error;
    platform::paths::MakePrivateFolders(report.parent_path(), &error);
    // The report is made in this folder, whatever is later put at its name.
    platform::paths::WriteFolder folder;
    if (CopyInto(g_reportName, sizeof g_reportName, report.filename().native()) && folder.Open(report.parent_path()))
      g_folderFd = fcntl(folder.Descriptor(), F_DUPFD_CLOEXEC, 0);
    if (g_folderFd >= 0 && CopyInto(g_reportPath, sizeof g_reportPath, report.native())) {
      // Unnamed until a crash gives it its name; where the file system cannot do that, the
      // handler makes the file at its name instead.
      g_unnamedFd = openat(g_folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
      if (g_unnamedFd >= 0) std::snprintf(g_unnamedLink, sizeof g_unnamedLink, "/proc/self/fd/%d", g_unnamedFd);
    }
    ssize_t length = readlink("/proc/self/exe", g_programPath, sizeof g_programPath - 1);
    g_programPath[length > 0 ? length : 0] = '\0';

    // The first backtrace loads the unwinder; that must not happen inside the handler.
    void* frame[1];
    backtrace(frame, 1);

    // A stack of its own, so that a stack overflow can still be reported.
    stack_t stack{};
    stack.ss_sp = g_alternateStack;
    stack.ss_size = sizeof g_alternateStack;
    sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (int signal : kFatalSignals) sigaction(signal, &action, &g_previous[signal]);
  });
}

CrashReportOutcome OfferCrashReport(IStartupPrompt& prompt) {
  const fs::path pending = PendingCrashReportPath();
  const std::string name = pending.filename().native();
  // Looked at, kept and removed in its folder alone.
  platform::paths::WriteFolder folder;
  struct stat st {};
  if (!folder.Open(pending.parent_path()) || !folder.Look(name, st) || !S_ISREG(st.st_mode))
    return CrashReportOutcome::kNone;
  const int dir = folder.Descriptor();

  const std::wstring caption = DumpCaption();
  if (!prompt.AskYesNo(Translate("Something bad happened in your program, would you like to save a diagnostic file?"),
                       caption)) {
    ::unlinkat(dir, name.c_str(), 0);
    return CrashReportOutcome::kDeleted;
  }
  // link and unlink, so that no kept report is ever replaced.
  fs::path kept;
  int failure = 0;
  for (int attempt = 1; attempt <= 100; ++attempt) {
    kept = KeptReportPath(pending, st.st_mtime, attempt);
    if (::linkat(dir, name.c_str(), dir, kept.filename().c_str(), 0) == 0) {
      failure = 0;
      break;
    }
    failure = errno;
    if (failure != EEXIST) break;
  }
  if (failure == 0) {
    ::unlinkat(dir, name.c_str(), 0);
    folder.Flush();
    prompt.Tell(FormatMessage(Translate("Saved dump file to '%s'"), cp::WidePath(kept)), caption);
    return CrashReportOutcome::kKept;
  }
  prompt.Tell(FormatMessage(Translate("Failed to save dump file to '%s' (error %d)"), cp::WidePath(kept), failure),
              caption);
  return CrashReportOutcome::kFailed;
}
