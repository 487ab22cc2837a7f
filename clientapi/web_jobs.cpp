/*
 * Runs web requests on worker threads and holds the text helpers that build their addresses and
 * judge their answers. A public call checks that its address is configured, claims a running flag
 * where only one such job may run, and starts a thread; the thread copies what it needs under the
 * mutex and then works without it. The update check stores its answer and reports it to the
 * listener, and the download later picks up the package address from the version file. One stop
 * object ends the jobs, and it must be set before they are joined.
 */
#include "clientapi/web_jobs.h"

#include <cwctype>

#include "platform/codepage/codepage.h"

namespace netmoor {
namespace cp = platform::codepage;

namespace {

constexpr std::wstring_view kExtParam = L"ExtParam";
constexpr std::wstring_view kFunctions = L"Functions";
constexpr std::wstring_view kVersionSection = L"Version";
// Version texts and the package's address and name are used up to this many characters.
constexpr std::size_t kMaxVersionChars = 511;
// Nine digits reach at most 999999999, which fits in 32 bits; ten could exceed 4294967295 and wrap
// round.
constexpr std::size_t kMaxVersionDigits = 9;

std::string Ansi(std::wstring_view text) { return cp::ToNarrow(text, cp::kAnsi); }

std::wstring Cut(std::wstring_view text, std::size_t chars) {
  return std::wstring(text.substr(0, std::min(text.size(), chars)));
}

// The first two blank-separated words of a version text.
std::pair<std::wstring, std::wstring> VersionWords(std::wstring_view text) {
  // Missing words stay empty: "Corvel 20240105" gives "Corvel" and "20240105", while "Corvel"
  // alone gives "Corvel" and "". Any text after the second word is ignored.
  std::wstring words[2];
  std::size_t at = 0;
  for (auto& word : words) {
    while (at < text.size() && std::iswspace(text[at])) ++at;
    std::size_t end = at;
    while (end < text.size() && !std::iswspace(text[end])) ++end;
    word = Cut(text.substr(at, end - at), kMaxVersionChars);
    at = end;
  }
  return {words[0], words[1]};
}

// Permissions are set only on a folder created by this call; one that exists keeps its own.
// create_directory makes just the last level, so the parent must be there already. The result
// tells only whether a directory stands there at the end.
bool MakePrivateFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (std::filesystem::create_directory(folder, ec))
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                 ec);
  return std::filesystem::is_directory(folder, ec);
}

// Characters other than digits are skipped, so "2024-01-05" reads as 20240105. The tenth digit
// ends the loop, so "1234567890" reads as 123456789; a word without digits gives 0.
uint32_t VersionNumber(std::wstring_view word) {
  uint32_t number = 0;
  std::size_t digits = 0;
  for (wchar_t c : word) {
    if (c < L'0' || c > L'9') continue;
    if (digits++ == kMaxVersionDigits) break;
    number = number * 10 + static_cast<uint32_t>(c - L'0');
  }
  return number;
}

}  // namespace

std::string EncodeUrlParameter(std::wstring_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // The bytes must be unsigned: with a signed char, one above 0x7F would give a negative index
  // into kHex. As an example, "a b/1" becomes "a%20b%2f1", the blank 0x20 giving kHex[2] and
  // kHex[0].
  for (unsigned char c : Ansi(text)) {
    bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                std::string_view("!'()*-._").find(static_cast<char>(c)) != std::string_view::npos;
    if (kept) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::optional<std::wstring> PackageFileName(std::wstring_view address) {
  address = address.substr(0, std::min(address.size(), kMaxVersionChars));
  // A query or fragment names no file (and may hold a "/" of its own).
  address = address.substr(0, std::min(address.find(L'?'), address.find(L'#')));
  // With the query already cut off, "a/pkg.exe?x=/y" yields "pkg.exe" and not "y". A text without
  // any "/" is taken whole.
  std::size_t slash = address.rfind(L'/');
  std::wstring_view name = slash == std::wstring_view::npos ? address : address.substr(slash + 1);
  // An address that ends in "/" has an empty name and is refused. The ".." test covers the whole
  // name, so "a..b" is refused as well.
  if (name.empty() || name == L"." || name.find(L"..") != std::wstring_view::npos) return std::nullopt;
  for (wchar_t c : name)
    if (c == L'\\' || c < 0x20 || c == 0x7F) return std::nullopt;
  return std::wstring(name);
}

bool OfferedVersionIsNewer(std::wstring_view installed, std::wstring_view offered) {
  auto [installedName, installedNumber] = VersionWords(installed);
  auto [offeredName, offeredNumber] = VersionWords(offered);
  // A different name wins whatever the numbers say, so an empty installed version makes any named
  // offer newer. With equal names, 20240105 against 20240201 gives true, and equal numbers give
  // false.
  if (installedName != offeredName) return true;
  return VersionNumber(installedNumber) < VersionNumber(offeredNumber);
}

std::wstring StatisticsPage(int kind) {
  switch (kind) {
    case 1:
      return L"call_incoming.html";
    case 2:
      return L"call_outgoing.html";
    case 3:
      return L"sms_incoming.html";
    case 4:
      return L"sms_outgoing.html";
    default:
      return {};
  }
}

// ---- WebJobs ----

WebJobs::WebJobs(Logger& log, Listener& listener) : log_(log), listener_(listener) {}

// The stop must come first: the keep-alive job loops until it is told to stop, so join() alone
// would wait for it without end.
WebJobs::~WebJobs() {
  requestStop();
  join();
}

void WebJobs::configure(std::shared_ptr<HostNotifier> host, const Folders& folders,
                        const std::filesystem::path& configuration) {
  std::lock_guard lock(mutex_);
  host_ = std::move(host);
  folders_ = folders;
  configuration_ = configuration;
}

// A running keep-alive job copied the interval when it started, so a new value takes effect only
// for a job started afterwards.
void WebJobs::setKeepAliveInterval(std::chrono::milliseconds interval) {
  std::lock_guard lock(mutex_);
  interval_ = interval;
}

// Returns a shared pointer of its own, so the notifier stays alive while a job uses it, even if
// configure() replaces it meanwhile.
std::shared_ptr<HostNotifier> WebJobs::host() const {
  std::lock_guard lock(mutex_);
  return host_;
}

Folders WebJobs::folders() const {
  std::lock_guard lock(mutex_);
  return folders_;
}

std::filesystem::path WebJobs::packageFolder() const { return folders().program / kPackageFolder; }

// Takes the mutex itself, so it must not be called with the mutex held: std::mutex is not
// recursive. Only the path is copied under the lock, and the file is read after it. Without a
// configuration file the result is empty, which the jobs treat as "not configured".
std::wstring WebJobs::setting(std::wstring_view section, std::wstring_view key) const {
  std::filesystem::path configuration;
  {
    std::lock_guard lock(mutex_);
    configuration = configuration_;
  }
  return configuration.empty() ? std::wstring() : ReadIniText(section, key, configuration);
}

std::wstring WebJobs::installedVersion() {
  Folders where = folders();
  if (where.program.empty()) return {};
  return VersionFile(where).value(L"Version");
}

// The two jobs are independent: either may fail to start, and the results are not looked at.
void WebJobs::startWebJobs(const std::wstring& version, uint16_t zone) {
  checkUpdate(version, zone);
  keepAlive(version, zone);
}

// The base is used as it stands and must not carry a query of its own, since "?" is appended here.
// Version "Corvel 1" and zone 7 add "?version=Corvel%201&zonecode=7".
std::string WebJobs::jobAddress(std::wstring_view base, const std::wstring& version, const std::wstring& zone) const {
  return Ansi(base) + "?version=" + EncodeUrlParameter(version) + "&zonecode=" + EncodeUrlParameter(zone);
}

// False means that no thread was started, and the caller must then take back the running flag it
// set.
bool WebJobs::start(std::function<void()> body) {
  // libcurl is opened and set up by the first job, on its own thread.
  return workers_.start([this, body = std::move(body)] {
    curl_.Use();
    body();
  });
}

void WebJobs::requestStop() { stop_.stop(); }

void WebJobs::join() { workers_.join(); }

// ---- keep-alive ----

bool WebJobs::keepAlive(const std::wstring& version, uint16_t zone) {
  if (setting(kExtParam, L"KeepAliveUrl").empty()) return false;
  {
    std::lock_guard lock(mutex_);
    keepAliveWanted_ = true;
    if (keepAliveRunning_ || stop_.stopped()) return false;
    // Set under the same lock as the test above, so two simultaneous calls cannot both start a
    // thread. Version and zone are stored only here, so a later call cannot change those of a
    // running job.
    keepAliveRunning_ = true;
    keepAliveVersion_ = version;
    keepAliveZone_ = std::to_wstring(zone);
  }
  if (start([this] { keepAliveThread(); })) return true;
  // The thread never ran and so cannot clear the flag itself; left set, it would block every later
  // attempt.
  std::lock_guard lock(mutex_);
  keepAliveRunning_ = false;
  return false;
}

void WebJobs::keepAliveThread() {
  std::wstring version, zone;
  std::chrono::milliseconds interval;
  {
    std::lock_guard lock(mutex_);
    version = keepAliveVersion_;
    zone = keepAliveZone_;
    interval = interval_;
  }
  // Built once before the loop, so a change of the configured address is not seen while this job
  // runs.
  const std::string address = jobAddress(setting(kExtParam, L"KeepAliveUrl"), version, zone);
  const std::filesystem::path temp = folders().temp;
  for (;;) {
    log_.log(" keepalive with %s ...", address.c_str());
    CDownFile file(log_, stop_, host());
    // Without a private temporary folder the answer is not kept.
    if (temp.empty())
      file.request(address);
    else
      file.download(address, temp / kKeepAliveFile);
    log_.log(" keepalive end");
    // The pause comes after the request, so the first request goes out at once. A true result ends
    // the job.
    if (stop_.waitFor(interval)) break;
    std::lock_guard lock(mutex_);
    if (!keepAliveWanted_) break;
  }
  // The break has already released the lock taken inside the loop; were it still held, locking
  // again here would deadlock.
  std::lock_guard lock(mutex_);
  keepAliveRunning_ = false;
}

// ---- update check ----

bool WebJobs::checkUpdate(const std::wstring& version, uint16_t zone) {
  // Read before the lock is taken, because setting() locks the same mutex.
  if (setting(kExtParam, L"UpdateUrl").empty()) return false;
  {
    std::lock_guard lock(mutex_);
    if (checkRunning_ || stop_.stopped()) return false;
    checkRunning_ = true;
    checkVersion_ = version;
    checkZone_ = std::to_wstring(zone);
  }
  if (start([this] { checkUpdateThread(); })) return true;
  std::lock_guard lock(mutex_);
  checkRunning_ = false;
  return false;
}

void WebJobs::checkUpdateThread() {
  std::wstring version, zone;
  {
    std::lock_guard lock(mutex_);
    version = checkVersion_;
    zone = checkZone_;
  }
  const std::string address = jobAddress(setting(kExtParam, L"UpdateUrl"), version, zone);
  const std::filesystem::path target = folders().program / kNewVersionFile;
  std::error_code ec;
  // Removes the answer of an earlier check, so that a failed download does not leave it looking
  // current. An error, such as the file not being there, is ignored.
  std::filesystem::remove(target, ec);
  log_.log(" checking update from %s ...", address.c_str());
  CDownFile file(log_, stop_, host());
  // Without a complete download the listener hears nothing, and the job ends with only its log
  // lines.
  if (file.download(address, target) == CDownFile::kDownloaded) {
    std::wstring offered = ReadIniText(kVersionSection, L"Version", target);
    std::wstring updater = ReadIniText(kVersionSection, L"UpdaterUrl", target);
    std::wstring package = ReadIniText(kVersionSection, L"PackageUrl", target);
    // Called on this job's thread with the mutex free, so the listener may call back into this
    // class. The running flag is still set, so a checkUpdate() from there returns false.
    listener_.onNewVersion(offered, updater, package);
    log_.log("Latestversion is %s", Ansi(offered).c_str());
  }
  {
    // Cleared first, so that whoever sees the end may start the next check.
    std::lock_guard lock(mutex_);
    checkRunning_ = false;
  }
  log_.log(" update check end ");
}

// ---- update download ----

bool WebJobs::downUpdate() {
  {
    std::lock_guard lock(mutex_);
    // Two downloads would write the same file.
    if (downloadRunning_ || stop_.stopped()) return false;
    downloadRunning_ = true;
  }
  if (start([this] { downUpdateThread(); })) return true;
  std::lock_guard lock(mutex_);
  downloadRunning_ = false;
  return false;
}

// Fetches the package last recorded in the version file, unless that version is already on disk,
// and reports 0 for success or 1 for failure. A package already in place counts as success without
// any transfer.
void WebJobs::downUpdateThread() {
  const Folders where = folders();
  VersionFile versions(where);
  // Cut to the same length that PackageFileName uses, so the name it returns belongs to the
  // address that is requested.
  const std::wstring address = Cut(versions.value(L"PackageUrl"), kMaxVersionChars);
  const std::size_t slash = address.rfind(L'/');
  log_.log(" begin down version ... %s",
           Ansi(slash == std::wstring::npos ? address : address.substr(slash + 1)).c_str());
  const std::wstring offered = versions.value(L"NewVersion");
  const std::wstring downloadedPath = versions.value(L"LocalPath");
  std::error_code ec;
  // A package counts as in place only while its file is there.
  bool ok = !offered.empty() && offered == versions.value(L"DownloadedVersion") && !downloadedPath.empty() &&
            std::filesystem::is_regular_file(cp::NativePath(downloadedPath), ec);
  if (!ok) {
    std::optional<std::wstring> name = PackageFileName(address);
    const std::filesystem::path folder = packageFolder();
    if (!name) {
      log_.log("Package name refused.");
    } else if (!MakePrivateFolder(folder)) {
      log_.log("Fail to create %s.", Ansi(cp::WidePath(folder)).c_str());
    } else {
      // The name holds no separator, so the target lies directly in the package folder.
      const std::filesystem::path target = folder / cp::NativePath(*name);
      CDownFile file(log_, stop_, host());
      if (file.download(Ansi(address), target) == CDownFile::kDownloaded) {
        // Recorded only after a complete download, so a broken-off one is not taken for a package
        // in place by the next call.
        versions.setValue(L"DownloadedVersion", offered);
        versions.setValue(L"LocalPath", cp::WidePath(target));
        versions.setValue(L"UpdateFlag", L"1");
        log_.log("Update to %s success", Ansi(offered).c_str());
        ok = true;
      }
    }
  }
  {
    // Cleared first, so that a host that sees the result may ask again at once.
    std::lock_guard lock(mutex_);
    downloadRunning_ = false;
  }
  // Sent for every outcome, including a refused name or a folder that could not be made, so a host
  // waiting for the result gets an answer as long as it is configured.
  if (auto window = host()) window->post(WM_NET_PROGRESS, progress::kUpdateDownloaded, ok ? 0 : 1);
  log_.log(" down version end ");
}

// ---- usage statistics ----

bool WebJobs::usageFeedback(int kind) {
  // No running flag is kept here, so several of these requests may be under way at once.
  if (setting(kExtParam, L"StatServer").empty()) return false;
  return start([this, kind] { usageFeedbackThread(kind); });
}

void WebJobs::usageFeedbackThread(int kind) {
  // Trailing slashes are stripped below because the path added later starts with one: "server//"
  // becomes "server" and then "server/stat.asp".
  std::wstring server = setting(kExtParam, L"StatServer");
  while (!server.empty() && server.back() == L'/') server.pop_back();
  std::wstring id = setting(kFunctions, L"StatId");
  if (id.empty()) id = kDefaultStatId;
  // Folder and page are joined first and encoded as one parameter, so their slash is encoded too:
  // folder "stats/" with kind 3 gives "p=stats%2fsms_incoming.html". An unknown kind leaves just
  // the folder.
  const std::string address = Ansi(server) + "/stat.asp?id=" + EncodeUrlParameter(id) + "&c1=2&c2=2&r=&p=" +
                              EncodeUrlParameter(setting(kExtParam, L"StatPageFolder") + StatisticsPage(kind)) +
                              "&screencolor=32&screenwidth=1024";
  CDownFile file(log_, stop_, host());
  file.request(address);
  log_.log("%s", address.c_str());
}

}  // namespace netmoor
