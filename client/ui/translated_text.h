#pragma once
// The translated text of a message id as the dialogs' labels, buttons and headings take it.
#include <QString>

#include <cstddef>

#include "app/language.h"

template <std::size_t N>
QString Text(const char (&messageId)[N]) {
  return QString::fromStdWString(Translate(messageId));
}
inline QString Text(TextId messageId) { return QString::fromStdWString(Translate(messageId)); }
