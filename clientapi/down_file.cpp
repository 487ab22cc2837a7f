#include "clientapi/down_file.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <curl/curl.h>
#include <optional>

#include "platform/codepage/codepage.h"
#include "platform/paths/file_io.h"
#include "platform/paths/safe_write.h"
#include "platform/runtime/system_library.h"

namespace netmoor {
namespace cp = platform::codepage;

namespace {

// A server that connects and then sends nothing must not hold a job for ever.
constexpr long kConnectTimeoutSec = 30;
constexpr long kStalledSec = 60;
constexpr long kMaxRedirects = 5;
constexpr int kPollMs = 1000;

long MillisecondsSinceBoot() {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return static_cast<long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int OnTransferInfo(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<JobStop*>(stop)->stopped() ? 1 : 0;
}

// The file a download is written to until it is whole, beside its target.
constexpr std::string_view kTemporarySuffix = ".tmp";

// libcurl's entry points. The library is opened when the first transfer starts: it brings its TLS
// stacks and protocol libraries, several megabytes that a run without downloads never needs.
}  // namespace

struct CurlApi {
  decltype(&curl_global_init) globalInit = nullptr;
  decltype(&curl_global_cleanup) globalCleanup = nullptr;
  decltype(&curl_easy_init) easyInit = nullptr;
  decltype(&curl_easy_setopt) easySetopt = nullptr;
  decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
  decltype(&curl_easy_cleanup) easyCleanup = nullptr;
  decltype(&curl_multi_init) multiInit = nullptr;
  decltype(&curl_multi_add_handle) multiAddHandle = nullptr;
  decltype(&curl_multi_remove_handle) multiRemoveHandle = nullptr;
  decltype(&curl_multi_perform) multiPerform = nullptr;
  decltype(&curl_multi_info_read) multiInfoRead = nullptr;
  decltype(&curl_multi_poll) multiPoll = nullptr;
  decltype(&curl_multi_wakeup) multiWakeup = nullptr;
  decltype(&curl_multi_cleanup) multiCleanup = nullptr;
  decltype(&curl_slist_append) slistAppend = nullptr;
  decltype(&curl_slist_free_all) slistFreeAll = nullptr;
};

namespace {

// Null when libcurl or one of its entry points is missing: every transfer then fails.
const CurlApi* LoadCurl() {
  static const std::optional<CurlApi> curl = []() -> std::optional<CurlApi> {
    platform::runtime::SystemLibrary library(LINDRO_CURL_LIBRARY);
    CurlApi c;
    const bool bound =
        library.Bind("curl_global_init", c.globalInit) && library.Bind("curl_global_cleanup", c.globalCleanup) &&
        library.Bind("curl_easy_init", c.easyInit) && library.Bind("curl_easy_setopt", c.easySetopt) &&
        library.Bind("curl_easy_getinfo", c.easyGetinfo) && library.Bind("curl_easy_cleanup", c.easyCleanup) &&
        library.Bind("curl_multi_init", c.multiInit) && library.Bind("curl_multi_add_handle", c.multiAddHandle) &&
        library.Bind("curl_multi_remove_handle", c.multiRemoveHandle) &&
        library.Bind("curl_multi_perform", c.multiPerform) && library.Bind("curl_multi_info_read", c.multiInfoRead) &&
        library.Bind("curl_multi_poll", c.multiPoll) && library.Bind("curl_multi_wakeup", c.multiWakeup) &&
        library.Bind("curl_multi_cleanup", c.multiCleanup) && library.Bind("curl_slist_append", c.slistAppend) &&
        library.Bind("curl_slist_free_all", c.slistFreeAll);
    if (!bound) return std::nullopt;
    return c;
  }();
  return curl ? &*curl : nullptr;
}

// A path as the log takes text: ANSI bytes.
std::string LogText(const std::filesystem::path& path) { return cp::ToNarrow(cp::WidePath(path), cp::kAnsi); }

}  // namespace

bool CurlLibrary::Use() {
  std::call_once(once_, [this] {
    const CurlApi* curl = LoadCurl();
    ready_ = curl && curl->globalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  });
  return ready_;
}

CurlLibrary::~CurlLibrary() {
  if (ready_) LoadCurl()->globalCleanup();
}

// ---- JobStop ----

void JobStop::stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  // A transfer waits only once libcurl is loaded.
  for (void* multi : waiting_) LoadCurl()->multiWakeup(static_cast<CURLM*>(multi));
  changed_.notify_all();
}

bool JobStop::waitFor(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, duration, [&] { return stopped_.load(); });
}

bool JobStop::attach(void* multi) {
  std::lock_guard lock(mutex_);
  if (stopped_) return false;
  waiting_.push_back(multi);
  return true;
}

void JobStop::detach(void* multi) {
  std::lock_guard lock(mutex_);
  waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), multi), waiting_.end());
}

// ---- CDownFile ----

struct CDownFile::Download {
  std::filesystem::path target;
  bool bodyStarted = false;
  std::optional<int> result;  // set when the download ended early
  bool aborted = false;
  int64_t received = 0;
};

CDownFile::CDownFile(Logger& log, JobStop& stop, std::shared_ptr<HostNotifier> host)
    : log_(log), stop_(stop), host_(std::move(host)) {}

CDownFile::~CDownFile() { close(); }

void CDownFile::close() {
  // What came of a download that did not finish stays under its temporary name.
  if (file_) file_->Keep();
  file_.reset();
  auto* multi = static_cast<CURLM*>(session_);
  auto* easy = static_cast<CURL*>(request_);
  if (curl_) {
    if (multi && easy) curl_->multiRemoveHandle(multi, easy);
    if (easy) curl_->easyCleanup(easy);
    if (multi) curl_->multiCleanup(multi);
    if (headers_) curl_->slistFreeAll(static_cast<curl_slist*>(headers_));
  }
  session_ = request_ = headers_ = nullptr;
}

bool CDownFile::open(const std::string& address) {
  close();
  answered_ = false;
  curl_ = LoadCurl();
  session_ = curl_ ? curl_->multiInit() : nullptr;
  request_ = session_ ? curl_->easyInit() : nullptr;
  if (!request_) {
    log_.log("error out hOpen");
    close();
    return false;
  }
  CURL* easy = static_cast<CURL*>(request_);
  char agent[32];
  std::snprintf(agent, sizeof agent, "Agent%ld", MillisecondsSinceBoot());
  const CurlApi& c = *curl_;
  curl_slist* headers = c.slistAppend(nullptr, "Accept: */*");
  headers_ = headers;
  bool ok = headers && c.easySetopt(easy, CURLOPT_URL, address.c_str()) == CURLE_OK &&
            // Addresses come from configuration and from the server's version description:
            // nothing but the web is fetched, also after a redirect.
            c.easySetopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
            c.easySetopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
  if (!ok) {
    log_.log("error out hConnect");
    close();
    return false;
  }
  c.easySetopt(easy, CURLOPT_USERAGENT, agent);
  c.easySetopt(easy, CURLOPT_HTTPHEADER, headers);
  c.easySetopt(easy, CURLOPT_NOSIGNAL, 1L);
  c.easySetopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  c.easySetopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  c.easySetopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSec);
  c.easySetopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  c.easySetopt(easy, CURLOPT_LOW_SPEED_TIME, kStalledSec);
  // Every request goes to the server afresh.
  c.easySetopt(easy, CURLOPT_FRESH_CONNECT, 1L);
  c.easySetopt(easy, CURLOPT_FORBID_REUSE, 1L);
  c.easySetopt(easy, CURLOPT_NOPROGRESS, 0L);
  c.easySetopt(easy, CURLOPT_XFERINFOFUNCTION, OnTransferInfo);
  c.easySetopt(easy, CURLOPT_XFERINFODATA, &stop_);
  if (c.multiAddHandle(static_cast<CURLM*>(session_), easy) != CURLM_OK) {
    log_.log("error out hOpen");
    close();
    return false;
  }
  return true;
}

int CDownFile::perform() {
  auto* multi = static_cast<CURLM*>(session_);
  if (!stop_.attach(multi)) return CURLE_ABORTED_BY_CALLBACK;
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  for (;;) {
    if (stop_.stopped()) break;
    int running = 0;
    if (curl_->multiPerform(multi, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    if (!running) {
      int left = 0;
      result = CURLE_RECV_ERROR;
      while (CURLMsg* message = curl_->multiInfoRead(multi, &left))
        if (message->msg == CURLMSG_DONE) result = message->data.result;
      break;
    }
    // stop() wakes this wait at once.
    if (curl_->multiPoll(multi, nullptr, 0, kPollMs, nullptr) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
  }
  stop_.detach(multi);
  long status = 0;
  if (curl_->easyGetinfo(static_cast<CURL*>(request_), CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status > 0)
    answered_ = true;
  return result;
}

void CDownFile::sendProgress(uintptr_t code, intptr_t value) {
  if (host_) host_->send(WM_NET_PROGRESS, code, value);
}

// The answer's head has arrived: decides whether its body is wanted and opens the temporary file.
bool CDownFile::startBody(Download& d) {
  d.bodyStarted = true;
  CURL* easy = static_cast<CURL*>(request_);
  long status = 0;
  if (curl_->easyGetinfo(easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status <= 0) {
    log_.log("error out HTTP_QUERY_STATUS_CODE");
    status = -1;
  }
  if (status != 200) {
    log_.log("Download fail. [%d]", static_cast<int>(status));
    d.result = kFailed;
    return false;
  }
  curl_off_t length = -1;
  if (curl_->easyGetinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0) {
    log_.log("error out HTTP_QUERY_CONTENT_LENGTH");
    length = -1;
  }
  sendProgress(progress::kTotalSize, static_cast<intptr_t>(length));
  if (length >= 0) {
    std::error_code ec;
    if (std::filesystem::exists(d.target, ec)) {
      auto size = std::filesystem::file_size(d.target, ec);
      if (!ec && length != 0 && size == static_cast<std::uintmax_t>(length)) {
        log_.log("File %s existed, skip download.", LogText(d.target).c_str());
        d.result = kSkipped;
        return false;
      }
      log_.log("File %s is different, replace it.", LogText(d.target).c_str());
    }
  }
  // Made anew, ours alone, as "<target>.tmp": what an earlier download left there goes first.
  file_ = std::make_unique<platform::paths::FileReplacement>();
  if (!file_->Begin(d.target, nullptr, kTemporarySuffix)) {
    file_.reset();
    d.result = kFailed;
    return false;
  }
  return true;
}

std::size_t CDownFile::OnDownloadData(char* data, std::size_t size, std::size_t count, void* self) {
  auto* file = static_cast<CDownFile*>(self);
  Download& d = *file->download_;
  const std::size_t bytes = size * count;
  if (!d.bodyStarted && !file->startBody(d)) return 0;
  if (file->stop_.stopped()) {
    d.aborted = true;
    return 0;
  }
  file->sendProgress(progress::kReceived, static_cast<intptr_t>(d.received));
  if (!platform::paths::WriteAll(file->file_->Descriptor(), data, bytes)) {
    file->log_.log("An error has occur while downloading file.");
    d.result = kFailed;
    return 0;
  }
  d.received += static_cast<int64_t>(bytes);
  return bytes;
}

int CDownFile::download(const std::string& address, const std::filesystem::path& target) {
  Download d;
  d.target = target;
  if (!open(address)) return kFailed;
  download_ = &d;
  curl_->easySetopt(static_cast<CURL*>(request_), CURLOPT_WRITEFUNCTION, OnDownloadData);
  curl_->easySetopt(static_cast<CURL*>(request_), CURLOPT_WRITEDATA, this);
  int code = perform();
  download_ = nullptr;

  int result = kFailed;
  if (d.aborted || stop_.stopped()) {
    log_.log("Download aborted.");
  } else if (d.result) {
    result = *d.result;
  } else if (code != CURLE_OK) {
    log_.log(d.bodyStarted ? "An error has occur while downloading file." : "error out hConnect");
  } else if (!d.bodyStarted && !startBody(d)) {
    // An answer without a body.
    result = d.result.value_or(kFailed);
  } else {
    // The whole package reaches the disk before it takes the target's name.
    const bool written = file_->Commit();
    file_.reset();
    if (!written) {
      log_.log("An error has occur while downloading file.");
    } else {
      sendProgress(progress::kReceived, static_cast<intptr_t>(d.received));
      result = kDownloaded;
    }
  }
  close();
  return result;
}

std::size_t CDownFile::OnRequestData(char*, std::size_t, std::size_t, void*) {
  return 0;  // the answer is not read
}

int CDownFile::request(const std::string& address) {
  if (!open(address)) return kFailed;
  curl_->easySetopt(static_cast<CURL*>(request_), CURLOPT_WRITEFUNCTION, OnRequestData);
  perform();
  bool answered = answered_;
  close();
  if (answered) return kDownloaded;
  log_.log("error out hConnect");
  return kFailed;
}

}  // namespace netmoor
