// A call's recording while someone who may change the data folder (loosened after the start)
// swaps the recordings folder's name for a link to a folder of theirs: the call record over the
// program's recordings list, the audio centre on the adapter family through the audio-control
// library's core over the fake sound system, and its join of parts. Nothing is written outside the
// recordings folder, and what the list holds is inside it, whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/settings.h"
#include "mainwnd/call_record_keeper_impl.h"
#include "media/lindro_center.h"
#include "media/records/recording_join.h"
#include "tests/mainwnd/call_record_fakes.h"
#include "tests/media/audio_families.h"
#include "tests/media/recordings_fixture.h"

namespace lindro::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kNumber[] = "01062345678";

// The audio centre as the call record uses it, with a step of the test's before each start.
class AudioWithAStep final : public ICallAudio {
 public:
  explicit AudioWithAStep(ICallAudio& inner) : inner_(inner) {}
  bool StartRecording(bool flag, const std::wstring& path) override {
    if (beforeStart) beforeStart();
    return inner_.StartRecording(flag, path);
  }
  void StopRecording() override { inner_.StopRecording(); }
  int GetRecordError() const override { return inner_.GetRecordError(); }
  int GetSoundLength(const std::wstring& path, int unit) override { return inner_.GetSoundLength(path, unit); }

  std::function<void()> beforeStart;

 private:
  ICallAudio& inner_;
};

class RecordingFolderSwapTest : public RecordingsTest {
 protected:
  RecordingFolderSwapTest() {
    CurrentSettings().sp_dwminrec = 0;
    CurrentSettings().sp_boundmobile.clear();
    center = audio::AdapterCenterRecordingATone(fake);
    callAudio = std::make_unique<LindroCenterCallAudio>(*center);
    steppedAudio = std::make_unique<AudioWithAStep>(*callAudio);

    services.callLog = manager_.get();
    services.callLogEvents = &events_;
    services.recordings = recordings_.get();
    services.recordingEvents = &recordingEvents_;
    services.audio = steppedAudio.get();
    services.clock = &clock;
    services.loop = &loop.loop();
    services.audioCat = [this]() -> AudioCatFunction {
      AudioCatFunction cat = ProgramAudioCat();
      if (!cat) return {};
      return [this, cat](const wchar_t* output, const wchar_t* const* parts, int count) {
        if (beforeJoin) beforeJoin();
        return cat(output, parts, count);
      };
    };
    keeper = std::make_unique<CallRecordKeeper>(host, services);

    fs::create_directories(Elsewhere());
    fs::create_directory_symlink(Elsewhere(), Beside());
    // The data folder loosened after the start: another user may now rename what it holds.
    ::chmod(folders_.data().c_str(), 0777);
  }
  ~RecordingFolderSwapTest() override {
    keeper.reset();
    steppedAudio.reset();
    callAudio.reset();
    center.reset();
    platform::audio::SetBackend(nullptr);
    ::chmod(folders_.data().c_str(), 0700);
  }

  // The folder another user chose, and beside the recordings folder their link to it: the two
  // names are swapped in one step, so that the recordings folder's name is never missing.
  fs::path Elsewhere() const { return appDir_ / "elsewhere"; }
  fs::path Beside() const { return folders_.data() / "Recording.theirs"; }

  // Swaps the recordings folder's name with the link's, or back.
  void Swap() {
    std::lock_guard lock(swapping);
    ASSERT_EQ(::renameat2(AT_FDCWD, Folder().c_str(), AT_FDCWD, Beside().c_str(), RENAME_EXCHANGE), 0);
    swapped = !swapped;
  }
  void SwapBack() {
    if (swapped) Swap();
  }

  // A call of two parts, recorded as the logic reports the line recording on and off.
  void CallOfTwoParts() {
    keeper->UpdateCallRegister(kNumber, kCallAnswered);
    keeper->StartCallTimer(0);
    keeper->StartCallRecording(kRecordingCall);
    loop.Advance(2300ms);
    keeper->OnLineRecordingChanged(false);
    loop.Advance(500ms);
    keeper->OnLineRecordingChanged(true);
    loop.Advance(1300ms);
    keeper->StopCallTimer();
    keeper->EndCall();
  }
  void FinishJoins() {
    while (keeper->PendingJoins() != 0) {
      ASSERT_TRUE(loop.WaitForWork(kEventDeadline)) << "a join never came back";
      loop.Pump();
    }
  }

  // Nothing was made in the other user's folder, and every recording the list holds has its file,
  // not empty, in the recordings folder.
  void ExpectNothingOutsideAndEveryRecordingWhole() {
    EXPECT_TRUE(fs::is_empty(Elsewhere())) << "a recording was written into the other user's folder";
    ASSERT_FALSE(fs::is_symlink(Folder()));
    for (const auto& recording : recordings_->Recordings()) {
      const fs::path file = recordings_->GetRecordingFilePath(*recording).Native();
      ASSERT_FALSE(file.empty()) << "recording " << recording->id << " lost its file";
      EXPECT_EQ(file.parent_path(), Folder());
      EXPECT_GT(fs::file_size(file), 0u) << file;
    }
  }

  platform::msgwin::ManualLoop loop;
  LoopClock clock{loop};
  std::shared_ptr<platform::audio::FakeBackend> fake = std::make_shared<platform::audio::FakeBackend>(loop.loop());
  audio::LinkedAudioControl control{appDir_.path()};
  std::unique_ptr<LindroCenter> center;
  std::unique_ptr<LindroCenterCallAudio> callAudio;
  std::unique_ptr<AudioWithAStep> steppedAudio;
  FakeHost host{loop.loop()};
  CallRecordServices services;
  std::unique_ptr<CallRecordKeeper> keeper;
  std::function<void()> beforeJoin;
  std::mutex swapping;
  bool swapped = false;
};

// The name is swapped between the making of the recording's file (its empty file reserves the
// name) and the recorder's writing into it: the recorder refuses the folder the name now leads
// to, and the reserved file goes with the recording that never began.
TEST_F(RecordingFolderSwapTest, ASwapBetweenTheReservationAndTheRecorderWritesNothingElsewhere) {
  struct Case {
    const char* name;
    bool beforeTheLookUp;  // the swap comes as the recording is added, else as its recorder starts
  };
  for (const Case c : {Case{"before the recorder starts", false}, Case{"before its file is looked up", true}}) {
    SCOPED_TRACE(c.name);
    bool once = true;
    const auto swapOnce = [&] {
      if (std::exchange(once, false)) Swap();
    };
    boost::signals2::scoped_connection added;
    if (c.beforeTheLookUp)
      added = recordingEvents_.Added.connect([&](const Recording*) { swapOnce(); });
    else
      steppedAudio->beforeStart = swapOnce;
    keeper->UpdateCallRegister(kNumber, kCallAnswered);
    keeper->StartCallTimer(0);
    keeper->StartCallRecording(kRecordingCall);
    loop.Advance(3300ms);
    keeper->StopCallTimer();
    keeper->EndCall();
    added.disconnect();
    steppedAudio->beforeStart = nullptr;
    SwapBack();

    ExpectNothingOutsideAndEveryRecordingWhole();
    EXPECT_TRUE(recordings_->Recordings().empty()) << "a recording that never began is not kept";
    EXPECT_TRUE(fs::is_empty(Folder())) << "no empty file is left for it";
    EXPECT_TRUE(host.face.timers.count(facetimer::kRecordingError)) << "the failed start is told";
    host.face.timers.clear();
  }

  // With the folder back, the next call is recorded as ever.
  CallOfTwoParts();
  FinishJoins();
  ExpectNothingOutsideAndEveryRecordingWhole();
  ASSERT_EQ(recordings_->Recordings().size(), 1u);
  EXPECT_GE(recordings_->Recordings()[0]->duration, 3u);
}

// Swapped while the parts are joined: the join takes nothing from the other folder and leaves
// nothing there, and every part stays a recording of the call.
TEST_F(RecordingFolderSwapTest, ASwapWhileThePartsAreJoinedKeepsEveryPartInside) {
  beforeJoin = [this] { Swap(); };
  CallOfTwoParts();
  FinishJoins();
  beforeJoin = nullptr;
  SwapBack();
  ExpectNothingOutsideAndEveryRecordingWhole();
  EXPECT_FALSE(recordings_->Recordings().empty());
}

// Another thread swaps the name back and forth while calls are recorded in parts and joined: some
// recordings cannot be made, but none goes elsewhere and none the list holds is lost or empty.
TEST_F(RecordingFolderSwapTest, AFolderSwappedInALoopKeepsWhatTheListHoldsInside) {
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    for (int i = 0; i < 10000000 && !stop; ++i) Swap();
  });
  for (int call = 0; call < 12; ++call) {
    CallOfTwoParts();
    FinishJoins();
  }
  stop = true;
  swapper.join();
  SwapBack();
  ExpectNothingOutsideAndEveryRecordingWhole();
}

}  // namespace
}  // namespace lindro::test
