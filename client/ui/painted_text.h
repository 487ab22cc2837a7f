#pragma once
// A window that draws texts of its own on its surface (no label or control carries them) says what
// it drew and where, so that its texts can be read and checked like those of its controls.
#include <QRect>
#include <QString>

#include <vector>

struct PaintedText {
  // The whole text, and the text as drawn (cut at its end when it did not fit).
  QString text;
  QString shown;
  // Where the drawn text stands, in the window's own coordinates.
  QRect box;
  // A text from outside the program (the user's data, a number's place as a lookup gave it): it may
  // be cut, its whole text then in the window's tooltip, and it is in any script.
  bool outsideData = false;
};

class IPaintedTexts {
 public:
  // The texts as the window drew them last, or would draw them now.
  virtual std::vector<PaintedText> PaintedTexts() const = 0;

 protected:
  ~IPaintedTexts() = default;
};
