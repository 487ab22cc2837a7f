#include "app/window_messages.h"

void RegisterProgramWindowMessages() {
  WM_TASKBARCREATED = platform::msgwin::RegisterMessage("TaskbarCreated");
  WM_TEXTCAPTURE_CAPTURE_OK = platform::msgwin::RegisterMessage("TEXTCAPTURE_GETWORD_CAPTURE_OK_MSG");
  WM_TEXTCAPTURE_HIGHLIGHT_OK = platform::msgwin::RegisterMessage("TEXTCAPTURE_GETWORD_HIGHLIGHT_OK_MSG");
}
