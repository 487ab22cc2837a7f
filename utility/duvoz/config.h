#pragma once
#include <map>
#include <string>
#include <vector>

#include "duvoz/export.h"

namespace duvoz {

// A sectioned key-value file held in memory and written back whole after every change.
// Results are 0 for success and -1 for failure, with errno telling why (the system's error
// number, as NativeError gives it).
class QUICK_API Config {
 public:
  using Items = std::map<std::string, std::string>;

  Config();
  explicit Config(const std::string& fileName);
  // A copy starts with no current section; assignment keeps the target's current section.
  Config(const Config& other);
  Config& operator=(const Config& other);
  virtual ~Config();

  // Reads the file line by line. A file larger than 1 MiB is refused (EFBIG) before a byte of it is
  // read; a line longer than 1023 bytes ends the reading there, as the end of the file would (the
  // result is still 0). Either way the file holds more than was read, and it is not written over:
  // until an Init reads it whole, every WriteItem keeps its change in memory only and fails
  // (EFBIG, or EOVERFLOW for the line).
  int Init();

  // extra takes no part in the lookup.
  int ReadItem(const std::string& section, const std::string& key, const std::string& extra,
               std::string& value) const;
  int ReadItem(const std::string& section, const std::string& key, const std::string& extra, int& value) const;
  int ReadItem(const std::string& key, const std::string& extra, std::string& value) const;
  int ReadItem(const std::string& key, const std::string& extra, int& value) const;

  // Refused (-1, nothing changed) when the item could not be read back from the file as it was
  // given (EINVAL), or would make the file larger than Init reads (EFBIG). Otherwise the change
  // stays in memory even when writing the file fails. Only a regular file is replaced: a folder
  // (EISDIR), a device, a FIFO or a socket at the name, or where a link there leads (ENXIO), stays
  // as it is and the write fails.
  int WriteItem(const std::string& section, const std::string& key, const std::string& value);
  int WriteItem(const std::string& key, const std::string& value);

  int getSection(const std::string& name, Items& items) const;
  std::string getSection() const;
  int getSectionList(std::vector<std::string>& names) const;
  // Returns the previous current section.
  std::string setSection(const std::string& name);

  // Prints exactly what the file would hold.
  void dumpinfo() const;

 private:
  int LoadFile();
  int WriteFile() const;
  std::string Render() const;

  std::string fileName_;
  std::string section_;
  std::map<std::string, Items> sections_;
  // Why the file is not written over (the error WriteItem gives), 0 when it may be.
  int unread_ = 0;
};

}  // namespace duvoz
