#include "media/records/recording_join.h"

#include <filesystem>
#include <utility>

#include "media/phone_audio_library.h"
#include "platform/audio/join.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/write_folder.h"

namespace fs = std::filesystem;

namespace {

using platform::codepage::NativePath;

void RemoveFile(const std::wstring& path) { platform::paths::RemoveFileInFolder(NativePath(path)); }

// The file of one round beside the output; it keeps the ".mp3" that makes the library join by
// frames.
std::wstring RoundFileName(const std::wstring& output, int round) {
  return output + L".round" + std::to_wstring(round) + L".mp3";
}

// The join without touching the parts: true when `output` holds all of them.
bool JoinInRounds(const AudioCatFunction& cat, const std::wstring& output, const std::vector<std::wstring>& parts) {
  if (!cat || output.empty() || parts.empty()) return false;
  std::vector<std::wstring> roundFiles;
  std::wstring carried;
  std::size_t next = 0;
  while (next < parts.size()) {
    std::vector<const wchar_t*> inputs;
    if (!carried.empty()) inputs.push_back(carried.c_str());
    while (inputs.size() < kMaxPartsPerJoin && next < parts.size()) inputs.push_back(parts[next++].c_str());
    const bool last = next == parts.size();
    std::wstring out = last ? output : RoundFileName(output, static_cast<int>(roundFiles.size()) + 1);
    const int result = cat(out.c_str(), inputs.data(), static_cast<int>(inputs.size()));
    if (result < 1) {
      for (const auto& file : roundFiles) RemoveFile(file);
      if (!last) RemoveFile(out);
      return false;
    }
    if (!last) roundFiles.push_back(out);
    carried = std::move(out);
  }
  for (const auto& file : roundFiles) RemoveFile(file);
  return true;
}

}  // namespace

AudioCatFunction ProgramAudioCat() {
  try {
    PFN_PhoneAudioCat cat = GetPhoneAudModule(JoinerAudModuleShare()).PhoneAudioCat;
    if (!cat) return {};
    return cat;
  } catch (const PhoneAudioLoadError&) {
    return {};  // the user has been told
  }
}

bool JoinRecordingParts(const AudioCatFunction& cat, const std::wstring& output,
                        const std::vector<std::wstring>& parts) {
  if (!JoinInRounds(cat, output, parts)) return false;
  for (const auto& part : parts)
    if (part != output) RemoveFile(part);
  return true;
}

bool JoinRecordingParts(const std::wstring& output, const std::vector<std::wstring>& parts) {
  if (output.empty() || parts.empty()) return false;
  return JoinRecordingParts(ProgramAudioCat(), output, parts);
}

bool RecordingJoinTask::JoinAndMove(const AudioCatFunction& cat, const std::wstring& output, const std::wstring& target,
                                    const std::vector<std::wstring>& parts) {
  if (!JoinInRounds(cat, output, parts)) return false;
  // The joined file replaces the target before any part goes, so that a failed move loses
  // nothing; it moves in the recordings folder as the join made it there, or not at all.
  if (!platform::paths::MoveFile(NativePath(output), NativePath(target), platform::paths::FolderRule::kPrivate)) {
    RemoveFile(output);
    return false;
  }
  for (const auto& part : parts)
    if (part != target) RemoveFile(part);
  return true;
}

RecordingJoinTask::RecordingJoinTask(AudioCatFunction cat, std::wstring output, std::wstring target,
                                     std::vector<std::wstring> parts, MessagePort port, std::uint32_t message,
                                     std::uintptr_t tag)
    : task_(std::make_unique<platform::audio::SoundJoinTask>(
          port, message,
          [result = result_, cat = std::move(cat), output = std::move(output), target = std::move(target),
           parts = std::move(parts)] {
            result->store(JoinAndMove(cat, output, target, parts) ? 1 : 0);
            return result->load();
          },
          tag)) {}

RecordingJoinTask::~RecordingJoinTask() = default;

int RecordingJoinTask::Wait() {
  task_.reset();
  return result_->load();
}
