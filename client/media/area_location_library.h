#pragma once
// The number-location library, loaded at run time: it names the place of a Chinese number (the
// city of an area code, the operator or place of a mobile number) in GBK.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "app/language.h"

// Where the number service asks for places; the library below in the program, a fake in tests.
class AreaLocator {
 public:
  virtual ~AreaLocator() = default;
  // The data file the answers come from.
  virtual bool SetDataPath(const std::wstring& path) = 0;
  // The place of the number, empty when none is known.
  virtual std::wstring QueryArea(const std::string& number) = 0;
};

// Tells the user that the library could not be used: (text, caption), shown without an owner
// window with the error icon.
using AreaLocationNotice = std::function<void(const std::wstring& text, const std::wstring& caption)>;

// The file name of the library in the folder "bin" of the program folder.
inline constexpr char kAreaLocationLibraryName[] = "libAreaLocation.so";

class AreaLocationLibrary final : public AreaLocator {
 public:
  // The library is loaded on the first query and never unloaded; answers are kept for the last
  // cacheSize numbers asked for.
  AreaLocationLibrary(std::filesystem::path libraryFile, AreaLocationNotice notice, size_t cacheSize = 512);
  ~AreaLocationLibrary() override;
  AreaLocationLibrary(const AreaLocationLibrary&) = delete;
  AreaLocationLibrary& operator=(const AreaLocationLibrary&) = delete;

  bool SetDataPath(const std::wstring& path) override;
  // Empty when the library failed to load (reported once, on the first query) or knows no place.
  std::wstring QueryArea(const std::string& number) override;

  // Queries that reached the library, not the cache.
  uint64_t LibraryCalls() const;

 private:
  using QueryNumAreaFunction = int32_t (*)(const char* number, char* answer, const char* dataFile);
  enum class Binding { NotTried, Bound, Failed };

  // Under the lock. The message id of the failure, or null when bound.
  TextId Bind();

  std::filesystem::path libraryFile_;
  AreaLocationNotice notice_;
  size_t cacheSize_;

  mutable std::mutex mutex_;
  std::wstring dataPath_;
  Binding binding_ = Binding::NotTried;
  QueryNumAreaFunction queryNumArea_ = nullptr;
  uint64_t libraryCalls_ = 0;
  // Most recently used first.
  std::list<std::pair<std::string, std::wstring>> recent_;
  std::unordered_map<std::string, std::list<std::pair<std::string, std::wstring>>::iterator> cached_;
};

// The program's library object (bin/libAreaLocation.so of the program folder), created on first use.
AreaLocationLibrary& GetAreaLocationLibrary();

// How the program's library object reports a load failure. Until the user interface sets its
// message box, the text goes to the standard error stream.
void SetAreaLocationNotice(AreaLocationNotice notice);
