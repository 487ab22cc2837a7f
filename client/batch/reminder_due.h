#pragma once
// The due reminder message (0x601) the business assistant posts to the main window: a copy of
// the reminder that the main window owns from then on.
#include "batch/business_records.h"
#include "shell/main_message_window.h"

inline constexpr platform::msgwin::MessageId kReminderDueMessage = 0x601;

struct ReminderDuePayload final : MessagePayload {
  explicit ReminderDuePayload(const CalendarInfo& due) : record(due) {}
  CalendarInfo record;
};
