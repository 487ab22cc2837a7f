/*
 * Answers number lookups from a library bound with dlopen on the first cache miss, behind a
 * bounded least-recently-used cache. One mutex guards the data path, the binding state and the
 * cache, and it stays held during the library call. A load failure leaves the locked block as a
 * message id and is shown afterwards. The program-wide object reports through a replaceable notice
 * that has a mutex of its own.
 */
#include "media/area_location_library.h"

#include <dlfcn.h>

#include <cstring>
#include <iostream>

#include "app/language.h"
#include "app/paths.h"
#include "app/text.h"

namespace {

constexpr size_t kAnswerSize = 100;
constexpr unsigned kAnswerCodePage = 936;

std::mutex noticeMutex;
AreaLocationNotice& ProgramNotice() {
  static AreaLocationNotice notice;
  return notice;
}

void NotifyProgram(const std::wstring& text, const std::wstring& caption) {
  // The copy lets the notice run without noticeMutex held, so it may itself call
  // SetAreaLocationNotice without a deadlock.
  AreaLocationNotice notice;
  {
    std::lock_guard<std::mutex> lock(noticeMutex);
    notice = ProgramNotice();
  }
  if (notice)
    notice(text, caption);
  else
    std::cerr << WStringToMultiByte(caption + L": " + text, CP_UTF8_PAGE) << std::endl;
}

}  // namespace

AreaLocationLibrary::AreaLocationLibrary(std::filesystem::path libraryFile, AreaLocationNotice notice, size_t cacheSize)
    : libraryFile_(std::move(libraryFile)), notice_(std::move(notice)), cacheSize_(cacheSize) {}

AreaLocationLibrary::~AreaLocationLibrary() {
  // The library itself stays loaded until the process ends.
  std::lock_guard<std::mutex> lock(mutex_);
  dataPath_.clear();
  queryNumArea_ = nullptr;
}

bool AreaLocationLibrary::SetDataPath(const std::wstring& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (path != dataPath_) {
    dataPath_ = path;
    // Kept answers came from the previous data file, so a changed path drops them.
    recent_.clear();
    cached_.clear();
  }
  return true;
}

TextId AreaLocationLibrary::Bind() {
  // Failed is set first so that an early return leaves it in place and no later query tries to
  // load again.
  binding_ = Binding::Failed;
  void* module = dlopen(libraryFile_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return MessageId("Failed to load AreaLocation.dll");
  if (!dlsym(module, "QueryVersion")) return MessageId("Failed to get symbol QueryVersion");
  auto query = reinterpret_cast<QueryNumAreaFunction>(dlsym(module, "QueryNumArea"));
  if (!query) return MessageId("Failed to get symbol QueryNumArea");
  queryNumArea_ = query;
  binding_ = Binding::Bound;
  return {};
}

std::wstring AreaLocationLibrary::QueryArea(const std::string& number) {
  TextId failure;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto hit = cached_.find(number); hit != cached_.end()) {
      // splice moves the node without invalidating the iterator held in cached_.
      recent_.splice(recent_.begin(), recent_, hit->second);
      return hit->second->second;
    }
    if (binding_ == Binding::NotTried) failure = Bind();
    if (binding_ == Binding::Bound) {
      // The system takes paths as UTF-8 bytes.
      const std::string dataFile = WStringToMultiByte(dataPath_, CP_UTF8_PAGE);
      char buffer[kAnswerSize];
      std::memset(buffer, 0, sizeof buffer);
      ++libraryCalls_;
      const int32_t result = queryNumArea_(number.c_str(), buffer, dataFile.c_str());
      std::wstring answer;
      // Other results leave the answer empty, and that empty answer is cached too.
      if (result == 0 || result == -3)
        answer = StringToWString(std::string(buffer, strnlen(buffer, sizeof buffer)), kAnswerCodePage);
      if (cacheSize_ > 0) {
        if (recent_.size() >= cacheSize_) {
          // The key is read from the last node, so the map entry goes before the node. With
          // cacheSize_ 2 and recent_ holding B, A, adding C drops A.
          cached_.erase(recent_.back().first);
          recent_.pop_back();
        }
        recent_.emplace_front(number, answer);
        cached_[number] = recent_.begin();
      }
      return answer;
    }
  }
  // Outside the lock: the notice may run a modal loop in which further lookups happen.
  if (!failure.empty()) {
    const std::wstring text = Translate(failure), caption = Translate("Error");
    if (notice_)
      notice_(text, caption);
  }
  return {};
}

uint64_t AreaLocationLibrary::LibraryCalls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return libraryCalls_;
}

AreaLocationLibrary& GetAreaLocationLibrary() {
  // Passing NotifyProgram rather than the current notice lets a notice set later still take
  // effect.
  static AreaLocationLibrary library(
      std::filesystem::path(AppDirectory().Native()) / "bin" / kAreaLocationLibraryName, NotifyProgram);
  return library;
}

void SetAreaLocationNotice(AreaLocationNotice notice) {
  std::lock_guard<std::mutex> lock(noticeMutex);
  ProgramNotice() = std::move(notice);
}
