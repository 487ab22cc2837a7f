#pragma once
// Help from the user interface: the program's own top-level windows are searched for an open help
// window before the help file is opened again.
#include <string>

// Brings the visible top-level window titled exactly so forward (minimised and restored, raised,
// activated); false when the program has no such window.
bool RaiseHelpWindow(const std::wstring& title);

// Shows help on the topic (empty: the help's start); true when help was shown.
bool ShowHelpTopic(const std::wstring& topic);
