#pragma once
// Window messages registered by name at program start; the main window compares incoming
// messages with these ids. 0 until RegisterProgramWindowMessages has run.
#include "platform/msgwin/msgwin.h"

inline platform::msgwin::MessageId WM_TASKBARCREATED = 0;
inline platform::msgwin::MessageId WM_TEXTCAPTURE_CAPTURE_OK = 0;
inline platform::msgwin::MessageId WM_TEXTCAPTURE_HIGHLIGHT_OK = 0;

// Registers "TaskbarCreated", "TEXTCAPTURE_GETWORD_CAPTURE_OK_MSG" and
// "TEXTCAPTURE_GETWORD_HIGHLIGHT_OK_MSG".
void RegisterProgramWindowMessages();
