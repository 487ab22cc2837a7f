#include "api/command_parser.h"

#include "platform/ddelite/command_text.h"

namespace lindro::api {

std::optional<std::vector<std::string>> parseDdeCommand(std::string_view text) {
  // A lone quote is an ordinary character here: an event is read whenever it can be.
  return platform::ddelite::ParseCommandText(text, {.unclosedQuoteFails = false, .maxParts = kMaxParts});
}

}  // namespace lindro::api
