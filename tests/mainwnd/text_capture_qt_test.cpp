// The capture over Qt where there is no X server (the offscreen platform, as on Wayland without
// a selection): no hot key, the clipboard's text instead of the selection, cut to its limit.
#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <string>

#include "mainwnd/qt_app.h"
#include "platform/textcapture/text_capture.h"

namespace tc = platform::textcapture;

namespace {

// Positions count from 0: in "Tel: 010 1234" the first digit follows five characters, hence 5. A
// plus counts like a digit, and a text with neither, the empty one included, gives -1.
TEST(TextCapturePosition, IsTheFirstDigitOrPlus) {
  EXPECT_EQ(tc::FirstNumberPosition(L"Tel: 010 1234"), 5);
  EXPECT_EQ(tc::FirstNumberPosition(L"call +86 139"), 5);
  EXPECT_EQ(tc::FirstNumberPosition(L"9"), 0);
  EXPECT_EQ(tc::FirstNumberPosition(L"no number"), -1);
  EXPECT_EQ(tc::FirstNumberPosition(L""), -1);
}

// The application object has to exist before the clipboard is used. The clipboard is shared by the
// whole process, so it is emptied after each test.
class QtTextCapture : public ::testing::Test {
 protected:
  QtTextCapture() { lindro::test::QtApp(); }
  ~QtTextCapture() override { QGuiApplication::clipboard()->clear(); }
};

TEST_F(QtTextCapture, WithoutAnXServerThereIsNoHotKeyAndTheClipboardIsRead) {
  auto capture = tc::MakeQtTextCapture();
  ASSERT_TRUE(capture->Create());
  EXPECT_FALSE(capture->EnableHotKey(true, tc::kModControl | tc::kModAlt, 'U'));
  // Switching the hot key off succeeds even though it could not be switched on.
  EXPECT_TRUE(capture->EnableHotKey(false, 0, 0));

  QGuiApplication::clipboard()->setText(QStringLiteral("Tel: 010 1234 5678"));
  std::wstring text;
  // Both start with values the call must overwrite: -7 is no possible result, and the text is not
  // cut.
  int32_t position = -7;
  bool cut = true;
  ASSERT_TRUE(capture->GetWordAtPoint(1, 2, text, position, cut));
  EXPECT_EQ(text, L"Tel: 010 1234 5678");
  EXPECT_EQ(position, 5);
  EXPECT_FALSE(cut);
  EXPECT_TRUE(capture->FreeText(text));
  EXPECT_TRUE(text.empty());

  // Outside input: never more than the limit, and the cut is told.
  QGuiApplication::clipboard()->setText(QString(5000, QLatin1Char('x')) + QStringLiteral("123"));
  ASSERT_TRUE(capture->GetWordAtPoint(0, 0, text, position, cut));
  EXPECT_EQ(text.size(), tc::kMaxCapturedText);
  // The digits begin at character 5000, behind the cut, so the search for a number covers only the
  // text that is handed out.
  EXPECT_EQ(position, -1);
  EXPECT_TRUE(cut);
  QGuiApplication::clipboard()->setText(QString(4090, QLatin1Char('x')) + QStringLiteral(" 13600136000"));
  ASSERT_TRUE(capture->GetWordAtPoint(0, 0, text, position, cut));
  // 4090 letters and the 12 characters after them make 4102. The limit leaves six of the twelve, a
  // blank and five digits, so a number can be cut in its middle and only the flag tells.
  EXPECT_EQ(text.substr(4090), L" 13600");
  EXPECT_TRUE(cut);
  // A text as long as the limit is whole.
  QGuiApplication::clipboard()->setText(QString(4090, QLatin1Char('x')) + QStringLiteral(" 13600"));
  ASSERT_TRUE(capture->GetWordAtPoint(0, 0, text, position, cut));
  EXPECT_EQ(text.size(), tc::kMaxCapturedText);
  EXPECT_FALSE(cut);

  QGuiApplication::clipboard()->clear();
  // An empty clipboard is a failed capture, not an empty text.
  EXPECT_FALSE(capture->GetWordAtPoint(0, 0, text, position, cut));
}

// Walks through the combinations of the two switches: neither, the mouse route alone, reporting
// alone, both, and the route alone again after StopCapture. Only the copy made with both on is
// counted. The copied texts all differ, so each copy is a real change.
TEST_F(QtTextCapture, ANewClipboardTextIsACaptureOnlyWhileReportingWithTheMouseRouteOn) {
  auto capture = tc::MakeQtTextCapture();
  ASSERT_TRUE(capture->Create());
  int captures = 0;
  capture->captured = [&captures] { ++captures; };
  auto copy = [](const char* text) { QGuiApplication::clipboard()->setText(QString::fromLatin1(text)); };
  copy("5551234");
  capture->EnableMouseCapture(true);
  copy("5551235");
  capture->StartCapture();
  capture->EnableMouseCapture(false);
  copy("5551236");
  EXPECT_EQ(captures, 0);
  capture->EnableMouseCapture(true);
  copy("5551237");
  EXPECT_EQ(captures, 1);
  capture->StopCapture();
  copy("5551238");
  EXPECT_EQ(captures, 1);
}

}  // namespace
