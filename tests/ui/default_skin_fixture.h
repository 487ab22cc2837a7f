#pragma once
// Widget tests over the built program folder's default skin: what the skin could not answer is
// collected, and pictures of the widgets go to build/screenshots for people to look at.
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "ui/skin_manager.h"

// Collects the keys the skin had no answer for (painted with a stand-in).
class FallbackRecorder : public ISkinLookupObserver {
 public:
  std::vector<std::wstring> fallbacks;
  void OnSkinLookup(SkinLookupKind, const std::wstring&, bool) override {}
  void OnSkinFallback(SkinFallback, const std::wstring& what) override { fallbacks.push_back(what); }
};

// The file a picture named `name` (with its extension) is written to.
inline std::filesystem::path ScreenshotPath(const std::string& name) {
  std::filesystem::path folder = lindro::test::DistDir().parent_path() / "screenshots";
  std::filesystem::create_directories(folder);
  return folder / name;
}

inline bool SaveScreenshot(QWidget& widget, const std::string& name) {
  return widget.grab().save(QString::fromStdString(ScreenshotPath(name).string()), "PNG");
}

// The program's skin manager, as new, over the default skin in English.
class DefaultSkinWidgetTest : public ::testing::Test {
 protected:
  DefaultSkinWidgetTest() : app_("LINDRO_APP_DIR", lindro::test::DistDir().string()) {}
  void SetUp() override {
    SetSkinLanguageId(1033);
    GetSkinManager().Reset();
    GetSkinManager().SetLookupObserver(&observer_);
  }
  void TearDown() override {
    GetSkinManager().Reset();
    SetSkinLanguageId(std::nullopt);
  }
  lindro::test::ScopedEnv app_;
  FallbackRecorder observer_;
};
