/*
 * Checks that the library's exceptions fix their message, code, file and line at construction, and
 * still report them after being thrown, caught through a base class and copied.
 */
#include "duvoz/exception.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Copies the text at once, because a later strerror call may overwrite the buffer it returns.
std::string SystemText(int code) { return std::strerror(code); }

TEST(ExceptionTest, LockAndResourceErrorsFormTheirMessages) {
  // Code 0 adds no system text, so the message stays bare; a nonzero code such as 13 appends ": "
  // and its strerror text.
  duvoz::LockError plain(0, "f", 7);
  EXPECT_STREQ(plain.what(), "lock error");
  EXPECT_EQ(plain.getCode(), 0);
  EXPECT_STREQ(plain.getFile(), "f");
  EXPECT_EQ(plain.getLine(), 7);

  EXPECT_EQ(std::string(duvoz::LockError(13).getMessage()), "lock error: " + SystemText(13));
  EXPECT_EQ(std::string(duvoz::ResourceError(2).what()), "resource error: " + SystemText(2));
  EXPECT_EQ(duvoz::ResourceError(2).getCode(), 2);
  EXPECT_STREQ(duvoz::ResourceError().what(), "resource error");

  duvoz::OutOfRangeError range("g", 3);
  EXPECT_STREQ(range.what(), "out of range");
  EXPECT_EQ(range.getCode(), 0);
  EXPECT_STREQ(range.getFile(), "g");
  EXPECT_EQ(range.getLine(), 3);

  duvoz::LockError defaults;
  EXPECT_STREQ(defaults.getFile(), "");
  EXPECT_EQ(defaults.getLine(), 0);
}

TEST(ExceptionTest, NativeErrorTakesErrnoAtConstruction) {
  errno = ENOENT;
  duvoz::NativeError error("socket", 42);
  // Clearing errno after construction shows that the error stored the code and does not read errno
  // again.
  errno = 0;
  EXPECT_EQ(error.getCode(), ENOENT);
  EXPECT_EQ(std::string(error.what()), SystemText(ENOENT));
  EXPECT_STREQ(error.getFile(), "socket");
  EXPECT_EQ(error.getLine(), 42);

  errno = 0;
  duvoz::NativeError none;
  EXPECT_EQ(none.getCode(), 0);
  EXPECT_EQ(std::string(none.what()), SystemText(0));
}

TEST(ExceptionTest, CaughtAcrossTheLibraryByBaseAndCopied) {
  try {
    throw duvoz::ResourceError(EINTR, "poller", 9);
  } catch (const duvoz::Exception& caught) {
    // The target starts with its own "lock error" message, so matching the caught text afterwards
    // shows that the message is copied too.
    duvoz::LockError target;
    // Assignment through the base copies every field.
    static_cast<duvoz::Exception&>(target) = caught;
    EXPECT_EQ(target.getCode(), EINTR);
    EXPECT_STREQ(target.getFile(), "poller");
    EXPECT_EQ(target.getLine(), 9);
    EXPECT_STREQ(target.what(), caught.what());
    duvoz::Exception copy(caught);
    EXPECT_STREQ(copy.getMessage(), caught.getMessage());
  }
  try {
    throw duvoz::OutOfRangeError();
  } catch (const std::exception& caught) {
    EXPECT_STREQ(caught.what(), "out of range");
  }
}

}  // namespace
