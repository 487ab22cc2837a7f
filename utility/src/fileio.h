#pragma once
#include <string>

namespace duvoz::detail {

// Reads a whole regular file; false when it can't be opened or read, or is no regular file.
bool ReadWholeFile(const std::string& path, std::string& bytes);

// Replaces the file by writing a new one beside it, flushing it to disk and renaming it over the
// old one, so that a failed write keeps the old file whole. A symbolic link stays a link and its
// target is replaced; an existing file keeps its permissions. False on any failure.
bool ReplaceFile(const std::string& path, const std::string& bytes);

}  // namespace duvoz::detail
