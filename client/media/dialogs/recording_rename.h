#pragma once
// Renaming a recording's file from the recordings view: the name the user enters becomes the
// recording's custom name and its file's name, asking again after each refusal.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/message_box.h"

class Recording;
class RecordingManager;

struct RecordingRenameServices {
  // Runs the rename dialog showing the name; the entered name, or nothing when cancelled.
  std::function<std::optional<std::wstring>(const std::wstring& name)> ask;
  // Moves the file, copying across file systems; false when it failed.
  std::function<bool(const std::filesystem::path& from, const std::filesystem::path& to)> move;
};

// The program's move: a rename, or a flushed copy and then removal of the old file.
bool MoveRecordingFile(const std::filesystem::path& from, const std::filesystem::path& to);

// True when the recording was renamed; its list is marked modified and the old file name is
// announced as removed. No recording signal fires. shownName is what the dialog shows each time.
bool RenameRecordingFile(RecordingManager& recordings, Recording& recording, const std::wstring& shownName,
                         PromptParent parent, const RecordingRenameServices& services);
