#pragma once
// The number picker over the program's cards, as the SMS composer, the batch dial and the
// business assistant run it.
#include <optional>
#include <vector>

#include "sms/number_picker_model.h"

class QWidget;

// Modal over parent (its modal child while it runs); the chosen numbers, nothing on Cancel.
std::optional<std::vector<GenSelTelInfo>> PickProgramNumberRecords(QWidget* parent);
