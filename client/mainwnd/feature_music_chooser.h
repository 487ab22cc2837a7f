#pragma once
// The program's music chooser: CSelectFeatureMusicDlg over the main window's phone logic, handset
// arbitration and switches.
#include <optional>
#include <string>

#include "media/records/ring_tone_chooser.h"

class QWidget;

// The running program's services (the main window's when there is one, else the function
// configuration's switches and no phone logic).
FeatureMusicServices ProgramFeatureMusicServices();

// Runs the chooser of a feature kind (0 incoming ring, 1 greeting, 2 schedule reminder, 3 incoming
// SMS) modally over owner (registered as owner's modal child while it runs), previewing at
// previewVolume percent (0 or less: the volume stays). The chosen name, nothing on Cancel.
std::optional<std::wstring> ChooseFeatureSound(int featureKind, int previewVolume, QWidget* owner);
