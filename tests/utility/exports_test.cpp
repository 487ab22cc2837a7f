/*
 * Inspects the built shared library with nm to pin down its dynamic symbol table from both sides.
 * One helper runs the tool and reduces its output to a set of demangled names, which each test
 * fetches afresh. The first test rejects names outside the allowed namespaces and the second
 * rejects the loss of a listed name, so a change in symbol visibility shows up either way.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>

#include "support/test_support.h"

namespace {

// The dynamic symbols the library defines, demangled.
std::set<std::string> ExportedSymbols() {
  std::string output;
  // --defined-only drops the symbols the library merely imports, which would otherwise fail the
  // namespace check.
  int status = lindro::test::RunProcess(
      {"nm", "-D", "--defined-only", "-C", QUICK_LIBRARY_FILE}, &output);
  EXPECT_EQ(status, 0);
  std::set<std::string> names;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    // "<address> <type> <name>"
    std::size_t first = line.find(' ');
    // Only the first two spaces separate fields, since a demangled name can contain spaces itself.
    // In "0010 T duvoz::Trim(a, b)" they are at 4 and 6, so the name starts at 7. Without a first
    // space both positions are npos and the line is skipped.
    std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    if (second != std::string::npos) names.insert(line.substr(second + 1));
  }
  return names;
}

// Accepts a name only if it starts with a prefix and namespace from the lists; rfind with position
// 0 can match nowhere else. "vtable for duvoz::Config" passes, while "void duvoz::f<int>()" fails
// because its return type comes first.
bool Public(const std::string& name) {
  for (const char* space : {"duvoz::", "util::", "http::"}) {
    for (const char* prefix : {"", "typeinfo for ", "typeinfo name for ", "vtable for "}) {
      if (name.rfind(std::string(prefix) + space, 0) == 0) return true;
    }
  }
  return false;
}

TEST(ExportsTest, OnlyTheLibrarysOwnNamespacesAreExported) {
  std::set<std::string> names = ExportedSymbols();
  // An empty set would let the loop below pass without checking anything.
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    EXPECT_TRUE(Public(name)) << name;
    // Searched anywhere in the name, because "duvoz::detail::" begins with an allowed namespace
    // and so passes Public.
    EXPECT_EQ(name.find("detail::"), std::string::npos) << name;
    EXPECT_EQ(name.find("(anonymous namespace)"), std::string::npos) << name;
  }
}

TEST(ExportsTest, ThePublicClassesAndFunctionsAreThere) {
  std::set<std::string> names = ExportedSymbols();
  // Matches by prefix, so the list can leave out parameter types and const. The "(" that ends an
  // entry keeps "duvoz::replace(" from being satisfied by replaceInPlace.
  auto has = [&](const std::string& start) {
    for (const std::string& name : names)
      if (name.rfind(start, 0) == 0) return true;
    return false;
  };
  // The [abi:cxx11] tag is part of the demangled name of functions that return libstdc++'s newer
  // std::string, so those entries must spell it out.
  for (const char* expected : {
           "typeinfo for duvoz::Exception", "typeinfo for duvoz::NativeError", "typeinfo for duvoz::LockError",
           "typeinfo for duvoz::ResourceError", "typeinfo for duvoz::OutOfRangeError", "vtable for duvoz::Config",
           "duvoz::Exception::what()", "duvoz::NativeError::NativeError(", "duvoz::LTrim(", "duvoz::RTrim(",
           "duvoz::Trim(", "duvoz::replace(", "duvoz::replaceInPlace(", "duvoz::strtolower(",
           "duvoz::strtoupper(", "duvoz::tokenize(", "duvoz::Config::Init()", "duvoz::Config::ReadItem(",
           "duvoz::Config::WriteItem(", "duvoz::Badwords::insert(", "duvoz::Badwords::test(",
           "util::IConv::IConv(", "util::IConv::conv(", "duvoz::IOBuffer::write(", "duvoz::IOBuffer::readText(",
           "duvoz::IOBuffer::fillFrom(", "duvoz::SocketBuffer::read(", "duvoz::SocketBuffer::operator<<(",
           "duvoz::SocketBuffer::sendTo(", "vtable for duvoz::Socket", "vtable for duvoz::ServerSocket",
           "duvoz::Socket::create(", "duvoz::Socket::read(", "duvoz::Socket::write(", "duvoz::Socket::accept(",
           "duvoz::Socket::connect(", "duvoz::ServerSocket::ServerSocket(", "duvoz::SocketAddress::SocketAddress(",
           "duvoz::SocketAddress::getByName(", "duvoz::SocketAddress::getAllByName(",
           "duvoz::SocketAddress::getHostName[abi:cxx11]()", "vtable for duvoz::Eventer", "typeinfo for duvoz::PollerImp",
           "vtable for duvoz::SelectPollerImp", "vtable for duvoz::Poller", "duvoz::Eventer::notifyPollEvent(",
           "duvoz::DemuxTable::convertToFdsets(", "duvoz::SelectPollerImp::waitForEvents(",
           "duvoz::Poller::waitAndDispatchEvents(", "duvoz::Poller::wakeUp()", "duvoz::Poller::initWakeEventer()",
           "duvoz::Poller::WakeupEvent::WakeupEvent(", "duvoz::Timer::manager", "duvoz::Timer::Timer(",
           "duvoz::TimerManager::request(", "duvoz::TimerManager::nativeTick()", "duvoz::TimerManager::release(",
           "duvoz::TimerManager::findTimerById(", "http::Url::Url(", "http::Url::getParameters()",
           "http::UrlParams::encode(", "http::UrlParams::decode(", "http::UrlParams::parseString(",
           "http::UrlParams::str[abi:cxx11]()", "http::Proxy::DirectConnect", "http::Request::Request(",
           "http::Request::request(", "http::Response::getHeader(", "http::Response::getCookies[abi:cxx11]()",
       }) {
    EXPECT_TRUE(has(expected)) << expected;
  }
}

}  // namespace
