#pragma once
// What the user is told when the recordings folder chosen in the settings cannot take recordings
// (recordings are written only into a folder that is the user's alone): why, and where they go
// instead. Translated.
#include <string>

#include "platform/paths/write_folder.h"

// For the settings page, as the folder is chosen: empty when the folder takes recordings.
std::wstring RecordingFolderWarning(const std::wstring& chosen, const std::wstring& used,
                                    const platform::paths::PrivateFolderCheck& check);
// Once a recording went to `used` in place of `chosen`: where it went and, while the folder still
// cannot take recordings, why.
std::wstring RecordingPassedOverNotice(const std::wstring& chosen, const std::wstring& used,
                                       const platform::paths::PrivateFolderCheck& check);
// The caption of both.
std::wstring RecordingFolderCaption();
