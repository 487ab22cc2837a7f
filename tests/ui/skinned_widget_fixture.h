#pragma once
// Widget tests with a skin of their own: each test writes a fresh skin and makes it the program's
// current one, so no answer of an earlier test is cached.
#include <QImage>
#include <QString>

#include "skin_test_folder.h"
#include "ui/skin_manager.h"

class SkinnedWidgetTest : public SkinTestFolder {
 protected:
  // Writes the style file of a new skin and switches the program's skin manager to it.
  void UseSkin(const std::string& style) {
    static int serial = 0;
    name_ = L"widgets" + std::to_wstring(++serial);
    std::string folder(name_.begin(), name_.end());
    Write(folder + "/skin.ini", style);
    GetSkinManager().SetSkin(SkinNode(name_));
  }
  // A plain image of one colour in the current skin (images live in its folder "0").
  void WriteImage(const std::string& key, int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    WriteImage(key, image);
  }
  void WriteImage(const std::string& key, const QImage& image) {
    std::string folder(name_.begin(), name_.end());
    std::filesystem::create_directories(Skins() / folder / "0");
    image.save(QString::fromStdString((Skins() / folder / "0" / (key + ".bmp")).string()), "BMP");
  }
  ~SkinnedWidgetTest() override { GetSkinManager().Reset(); }

  std::wstring name_;
};
