#pragma once
// A recordings list of its own for each test, beside the call log of CallLogTest: its own events,
// the test's store and call log, a program folder of its own, a clock at 5 January 2024 09:30:00
// local time and the files written by make_recordings.py.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "media/records/recording.h"
#include "media/records/recording_manager.h"
#include "tests/media/call_log_fixture.h"

namespace lindro::test {

// The folder of the files that make_recordings.py wrote, made once per run.
inline std::filesystem::path RecordingsFixture(const std::string& name) {
  static TempDir folder;
  static const bool made = [] {
    const auto script = SourceDir() / "tests" / "media" / "make_recordings.py";
    return RunProcess({Python3(), script.string(), folder.path().string()}) == 0;
  }();
  EXPECT_TRUE(made) << "make_recordings.py failed";
  return folder / name;
}

// 5 January 2024 09:30:00 in the local time zone.
inline std::time_t RecordingClock() {
  static const std::time_t moment = [] {
    std::tm local{};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 0;
    local.tm_mday = 5;
    local.tm_hour = 9;
    local.tm_min = 30;
    local.tm_isdst = -1;
    return std::mktime(&local);
  }();
  return moment;
}

// The standard file name of a recording with the id made at the fixtures' time.
inline std::string StandardName(uint32_t id) {
  Recording recording;
  recording.id = id;
  recording.time = DateTimeInfo{2024, 1, 5, 9, 30, 0, 6};
  return platform::codepage::ToNarrow(recording.GetStandardFileName(), platform::codepage::kUtf8);
}

class RecordingsTest : public CallLogTest {
 protected:
  RecordingsTest() {
    RecordingManager::UnheardMemoCount = 0;
    SetWallClock(&RecordingClock);
    recordings_->RegisterWithStore();
  }
  ~RecordingsTest() override { RecordingManager::UnheardMemoCount = 0; }

  std::filesystem::path Folder() const { return folders_.data() / "Recording"; }
  std::filesystem::path ListFile() const { return folders_.data() / "Recording-v150.dat"; }
  // A small file standing for an MP3.
  static void Touch(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    WriteFileBytes(path, "ID3");
  }
  // The fixture becomes the list's file, and the list is loaded from it.
  void LoadList(const std::string& name) {
    std::filesystem::create_directories(folders_.data());
    WriteFileBytes(ListFile(), ReadFileBytes(RecordingsFixture(name)));
    ASSERT_TRUE(recordings_->Load());
  }
  // The fixture becomes the call log's file, and the call log is loaded (again) from it.
  void LoadCallLog(const std::string& name) {
    WriteFileBytes(DataFile(), ReadFileBytes(RecordingsFixture(name)));
    if (store_.IsLoaded(CallRegisterManager::kSectionName)) {
      ASSERT_TRUE(manager_->Unload());
    }
    ASSERT_TRUE(manager_->Load());
  }
  std::vector<uint32_t> Ids() const {
    std::vector<uint32_t> ids;
    for (const auto& recording : recordings_->Recordings()) ids.push_back(recording->id);
    return ids;
  }
  static std::string Native(const PathBuffer& path) { return path.Native(); }

  TempDir appDir_;
  ScopedEnv app_{"LINDRO_APP_DIR", appDir_.path().string()};
  RecordingEvents recordingEvents_;
  std::unique_ptr<RecordingManager> recordings_ =
      std::make_unique<RecordingManager>(recordingEvents_, store_, *manager_, events_);
};

}  // namespace lindro::test
