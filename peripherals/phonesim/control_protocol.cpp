/*
 * Holds what both ends of the control socket must agree on: where the socket is and how words
 * become a command line and back. A sender joins its words, quoting those that need it, and the
 * receiver splits the line again. Splitting and quoting mirror each other, so a change to the
 * blanks, quotes or escapes of one needs the same change in the other.
 */
#include "control_protocol.h"

#include "platform/runtime/runtime_dir.h"

namespace phonesim {

std::filesystem::path ControlSocketPath() { return platform::runtime::RuntimeDirectory() / "LindroPhoneSim.sock"; }

namespace {
// Line breaks count as blanks, so a "\r" left at the end of a line does not become part of the
// last word.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

std::optional<std::vector<std::string>> SplitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (true) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) break;
    std::string word;
    bool quoted = false;
    // A quote switches quoting on or off inside a word and does not end it: ab"c d"e is the one
    // word abc de, and "" is an empty word. Outside quotes a backslash is an ordinary character.
    while (i < line.size() && (quoted || !IsBlank(line[i]))) {
      const char c = line[i++];
      if (c == '"') {
        quoted = !quoted;
      } else if (quoted && c == '\\' && i < line.size()) {
        word += line[i++];
      } else {
        word += c;
      }
    }
    // An escaped quote does not close the word, so the line "abc\" ends here with nullopt.
    if (quoted) return std::nullopt;
    words.push_back(std::move(word));
  }
  return words;
}

std::string QuoteWord(std::string_view word) {
  // An empty word is not plain: written without quotes it would vanish when the line is split.
  bool plain = !word.empty();
  for (char c : word)
    if (IsBlank(c) || c == '"' || c == '\\') plain = false;
  if (plain) return std::string(word);
  std::string quoted = "\"";
  for (char c : word) {
    // The word a"b is written as "a\"b".
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

const char* ControlHelp() {
  return
    "commands:\n"
    "  state                                  show the adapter and the line\n"
    "  history                                what happened on the line since the last history,\n"
    "                                         a \"<ms> <what>\" line each\n"
    "  ring <number> [<name> [<rings>]] [date=MMDDhhmm]\n"
    "                                         an incoming call with caller ID (number - for\n"
    "                                         none); 4 rings unless given\n"
    "  lift | replace | flash [<ms>]          the handset: off hook, on hook, hook flash\n"
    "  key <keys>...                          handset keys: digits, * and #, or flash, delete,\n"
    "                                         handsfree, soundcard, record, mute, stop,\n"
    "                                         soundcard-stop, code:<n>; handsfree takes the\n"
    "                                         line or lets it go, or with the handset off hook\n"
    "                                         puts the speaker on the call or takes it off\n"
    "  answer | busy | no-answer | hangup     the far end of the call\n"
    "  far-end answer|busy|no-answer|wait     what the far end of a dialled call does by itself\n"
    "                                         (answer, after answer-delay, unless chosen)\n"
    "  unplug | plug                          the adapter's USB cable\n"
    "  clock [real|manual]                    show or choose the simulator's clock (the real one\n"
    "                                         runs LINDRO_SOAK_TIME_SCALE times fast)\n"
    "  advance <ms>                           move the manual clock forward\n"
    "  voice [<file>|tone]                    what the adapter's capture gives in a call\n"
    "  wait <ms>                              let time pass (the manual clock is moved)\n"
    "  set <setting> <value>                  ring-on, ring-off, caller-id-delay, dtmf-tone,\n"
    "                                         dtmf-pause, dial-pause, digit-timeout,\n"
    "                                         answer-delay, no-answer-timeout, tone-detect,\n"
    "                                         release-delay (ms), hardware-type, codepage\n";
}

std::string JoinCommandLine(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    // An empty line reliably means the first word, because QuoteWord gives at least two characters
    // even for an empty one.
    if (!line.empty()) line += ' ';
    line += QuoteWord(word);
  }
  return line;
}

}  // namespace phonesim
