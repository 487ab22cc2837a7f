/*
 * Drives a Python fake server through the one-line commands of ScriptServerProcess and turns its
 * text answers into numbers and bytes. Short answers fit on the line control() returns, while a
 * listing runs on until "END" and is gathered by dump(). A listing has to be read to its end,
 * since any line left over would be taken as the answer to the next command.
 */
#include "fakes/fake_server_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "support/test_support.h"

namespace lindro::test {

namespace {

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  // Two digits make a byte, so "0a1b" gives 0x0a, 0x1b; an odd last digit is dropped.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

}  // namespace

namespace {

std::vector<std::string> FakeServerArgs(const std::filesystem::path& log) {
  std::vector<std::string> argv = {Python3(), "-S", "-u", (SourceDir() / "tests/fakes/fake_server.py").string()};
  if (!log.empty()) {
    argv.push_back("--log");
    argv.push_back(log.string());
  }
  return argv;
}

}  // namespace

FakeServerProcess::FakeServerProcess(const std::filesystem::path& log)
    : process_(FakeServerArgs(log), "fake server") {}

std::string FakeServerProcess::control(const std::string& line) { return process_.control(line); }

bool FakeServerProcess::waitFor(int command, int count, std::chrono::milliseconds timeout) {
  return control("wait " + std::to_string(command) + " " + std::to_string(count) + " " +
                 std::to_string(timeout.count())) == "OK";
}

int FakeServerProcess::count(int command) {
  std::string answer = control("count " + std::to_string(command));
  // The number starts at index 6; an answer shorter than that throws std::out_of_range.
  return std::stoi(answer.substr(6));
}

std::vector<std::vector<uint8_t>> FakeServerProcess::dump(const std::string& what) {
  std::vector<std::vector<uint8_t>> out;
  std::string line = control(what);
  while (line != "END") {
    if (line.rfind("D ", 0) == 0) {
      // For "D 0a1b 5000" the second space is at 6, so the hex is the 4 characters from 2 and the
      // port is 5000. Without a second space the rest is hex and lastSourcePort_ keeps its value.
      std::size_t end = line.find(' ', 2);
      out.push_back(FromHex(line.substr(2, end == std::string::npos ? std::string::npos : end - 2)));
      if (end != std::string::npos) lastSourcePort_ = static_cast<uint16_t>(std::stoi(line.substr(end + 1)));
    }
    line = process_.readLine();
  }
  return out;
}

std::vector<std::vector<uint8_t>> FakeServerProcess::received() { return dump("log"); }
std::vector<std::vector<uint8_t>> FakeServerProcess::sentByServer() { return dump("sent"); }

std::vector<std::vector<uint8_t>> FakeServerProcess::receivedWith(uint16_t command) {
  std::vector<std::vector<uint8_t>> out;
  // The command is big-endian in bytes 12 and 13 (0x20, 0x07 is 0x2007); shorter datagrams are
  // passed over.
  for (auto& d : received())
    if (d.size() >= 14 && ((d[12] << 8) | d[13]) == command) out.push_back(d);
  return out;
}

std::vector<uint32_t> FakeServerProcess::heldMessageIds() {
  std::string answer = control("held");
  if (answer.rfind("HELD ", 0) != 0) throw std::runtime_error("fake server: " + answer);
  std::vector<uint32_t> ids;
  std::size_t at = 5;
  // "HELD 7,9" gives 7 from index 5, then 9 from index 7; "HELD " alone gives an empty list.
  while (at < answer.size()) {
    std::size_t end = answer.find(',', at);
    if (end == std::string::npos) end = answer.size();
    ids.push_back(static_cast<uint32_t>(std::stoul(answer.substr(at, end - at))));
    at = end + 1;
  }
  return ids;
}

std::string FakeServerProcess::password(uint64_t account) {
  std::string answer = control("password " + std::to_string(account));
  if (answer.rfind("PASSWORD ", 0) != 0) throw std::runtime_error("fake server: " + answer);
  auto bytes = FromHex(answer.substr(9));
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace lindro::test
