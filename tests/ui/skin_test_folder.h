#pragma once
// A program folder of its own for skin tests: LINDRO_APP_DIR points at it, the skins' language is
// 2052, and style-file errors are collected instead of shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "ui/skin/skin_node.h"

class SkinTestFolder : public ::testing::Test {
 protected:
  SkinTestFolder() : app_("LINDRO_APP_DIR", program_.path().string()) {
    SetSkinLanguageId(2052);
    previous_ = SetSkinErrorHandler([this](const std::wstring& message) { errors_.push_back(message); });
  }
  ~SkinTestFolder() override {
    SetSkinLanguageId(std::nullopt);
    SetSkinErrorHandler(std::move(previous_));
  }

  std::filesystem::path Skins() const { return program_.path() / "Skins"; }
  void Write(const std::filesystem::path& relative, const std::string& bytes) {
    std::filesystem::create_directories((Skins() / relative).parent_path());
    lindro::test::WriteFileBytes(Skins() / relative, bytes);
  }

  lindro::test::TempDir program_;
  lindro::test::ScopedEnv app_;
  SkinErrorHandler previous_;
  std::vector<std::wstring> errors_;
};
