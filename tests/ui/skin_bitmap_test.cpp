// Skin images as ImageMagick writes them: BMP files of every depth the skins of the program use.
#include <QImage>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <future>

#include "support/test_support.h"
#include "ui/skin_manager.h"
#include "ui/skin_test_folder.h"

namespace fs = std::filesystem;

namespace {

// Prefers the usual installed path and falls back to the bare program name.
std::string Convert() { return fs::exists("/usr/bin/convert") ? "/usr/bin/convert" : "convert"; }

// Reads the bit count of a BMP header, two bytes at offset 28 with the low byte first. A file too
// short to hold it gives 0, which matches no case.
int BitsPerPixel(const fs::path& file) {
  std::string bytes = lindro::test::ReadFileBytes(file);
  if (bytes.size() < 30) return 0;
  return static_cast<unsigned char>(bytes[28]) | (static_cast<unsigned char>(bytes[29]) << 8);
}

struct BmpCase {
  const char* name;
  std::vector<std::string> arguments;  // between the program and the output
  int bits;
  int width;
  int height;
  QRgb left;   // pixel (0, 0)
  QRgb right;  // the last pixel of the first row
};

class SkinBitmapTest : public SkinTestFolder {};

// Before an image is loaded, its depth is read from the file, so a case cannot pass with a picture
// that ImageMagick wrote at another depth.
TEST_F(SkinBitmapTest, BmpFilesOfEveryDepthLoadAtTheirOwnSize) {
  const std::string twoColours = "rectangle 4,0 7,5";
  const BmpCase cases[] = {
      {"mono", {"-size", "8x6", "xc:black", "-fill", "white", "-draw", twoColours, "-monochrome"}, 1, 8, 6,
       qRgb(0, 0, 0), qRgb(255, 255, 255)},
      {"palette4",
       {"-size", "9x6", "xc:red", "-fill", "blue", "-draw", "rectangle 3,0 5,5", "-fill", "lime", "-draw",
        "rectangle 6,0 8,5", "-type", "Palette"},
       4, 9, 6, qRgb(255, 0, 0), qRgb(0, 255, 0)},
      {"palette8", {"-size", "8x40", "gradient:red-blue", "-type", "Palette"}, 8, 8, 40, 0, 0},
      {"rle8",
       {"-size", "8x6", "xc:red", "-fill", "blue", "-draw", twoColours, "-colors", "16", "-type", "Palette",
        "-compress", "RLE"},
       8, 8, 6, qRgb(255, 0, 0), qRgb(0, 0, 255)},
      {"true24", {"-size", "8x6", "xc:red", "-fill", "blue", "-draw", twoColours, "-type", "TrueColor"}, 24, 8, 6,
       qRgb(255, 0, 0), qRgb(0, 0, 255)},
      {"true32", {"-size", "8x6", "xc:red", "-fill", "blue", "-draw", twoColours, "-alpha", "set"}, 32, 8, 6,
       qRgb(255, 0, 0), qRgb(0, 0, 255)},
  };
  SkinManager manager;
  manager.SetSkin(SkinNode(L"bmps"));
  fs::create_directories(Skins() / "bmps" / "0");
  auto fileOf = [&](const BmpCase& c) { return Skins() / "bmps" / "0" / (std::string(c.name) + ".bmp"); };
  // ImageMagick takes a good second to write a palette image: all of them are written at once.
  std::vector<std::future<int>> writers;
  for (const auto& c : cases) {
    std::vector<std::string> argv{Convert()};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    // BMP3 asks for the version 3 header, which ImageMagick writes without alpha, so the 32-bit
    // case needs the plain BMP form.
    argv.push_back((c.bits == 32 ? "BMP:" : "BMP3:") + fileOf(c).string());
    // The task copies argv, because the vector ends with this round of the loop while the process
    // may still be running.
    writers.push_back(std::async(std::launch::async, [argv] { return lindro::test::RunProcess(argv); }));
  }
  // Waits for every writer before the first file is read. If one fails and the test returns here,
  // the remaining futures still wait for their tasks when they are destroyed.
  for (auto& writer : writers) ASSERT_EQ(writer.get(), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(BitsPerPixel(fileOf(c)), c.bits);

    // Widens the name character by character, which is right for these ASCII names. The manager
    // adds ".bmp" itself.
    QPixmap pixmap = manager.GetBitmap(std::wstring(c.name, c.name + std::strlen(c.name)));
    ASSERT_FALSE(pixmap.isNull());
    EXPECT_EQ(pixmap.width(), c.width);
    EXPECT_EQ(pixmap.height(), c.height);
    // The gradient case gives 0 for both colours and so has only its size checked.
    if (c.left != c.right) {
      QImage image = pixmap.toImage();
      // Sets alpha to full on the pixel read, as qRgb does for the expected colour, so only red,
      // green and blue are compared.
      EXPECT_EQ(image.pixel(0, 0) | 0xFF000000u, c.left);
      EXPECT_EQ(image.pixel(c.width - 1, 0) | 0xFF000000u, c.right);
    }
  }
}

}  // namespace
