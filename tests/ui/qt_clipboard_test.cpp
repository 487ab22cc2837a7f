// The toolkit's clipboard as the program's (offscreen).
#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include "app/clipboard.h"
#include "ui/qt_clipboard.h"

namespace {

TEST(QtClipboardTest, CopiedTextReachesTheToolkitClipboard) {
  InstallQtClipboard();
  const std::wstring text = L"张三\r\n   Mobile1:13800138000";
  EXPECT_TRUE(CopyTextToClipboard(text, nullptr));
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdWString(), text);
  // With no clipboard installed a copy returns false, and the toolkit's clipboard keeps the
  // earlier text. Clearing it also leaves none set for tests that run later in the process.
  SetClipboard(nullptr);
  EXPECT_FALSE(CopyTextToClipboard(L"not copied", nullptr));
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdWString(), text);
}

}  // namespace
