#include "ui/toolkit_translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <cstring>
#include <memory>

#include "app/language.h"

namespace {

// The words Qt's translations of this version lack, from the program's own catalogs: the kinds of
// entry in a file list.
constexpr char kIconProvider[] = "QAbstractFileIconProvider";
const TextId kIconProviderTexts[] = {
    MessageIdInContext("QAbstractFileIconProvider", "Drive"),
    MessageIdInContext("QAbstractFileIconProvider", "Folder"),
    MessageIdInContext("QAbstractFileIconProvider", "Unknown"),
};

class CatalogGaps : public QTranslator {
 public:
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* sourceText, const char*, int) const override {
    if (!context || !sourceText || std::strcmp(context, kIconProvider) != 0) return {};
    for (const TextId& id : kIconProviderTexts)
      if (std::strcmp(id.c_str(), sourceText) == 0) return QString::fromStdWString(Translate(id));
    return {};
  }
};

struct Installed {
  std::unique_ptr<QTranslator> qt;
  std::unique_ptr<QTranslator> gaps;
};

Installed& Current() {
  static Installed installed;
  return installed;
}

}  // namespace

void RemoveToolkitTranslations() {
  Installed& installed = Current();
  for (std::unique_ptr<QTranslator>* translator : {&installed.qt, &installed.gaps}) {
    if (*translator) QCoreApplication::removeTranslator(translator->get());
    translator->reset();
  }
  QLocale::setDefault(QLocale::system());
}

bool InstallToolkitTranslations(const std::string& catalogLanguage) {
  RemoveToolkitTranslations();
  // The toolkit's dates, sizes and kinds of file (a file list's columns) in the language too.
  if (!catalogLanguage.empty()) QLocale::setDefault(QLocale(QString::fromStdString(catalogLanguage)));
  if (catalogLanguage.empty() || catalogLanguage.rfind("en", 0) == 0) return true;
  // Named by the catalog language itself: Qt's files are qtbase_zh_CN.qm and qtbase_zh_TW.qm, and a
  // lookup by locale could take a neighbouring language's file.
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  const QString file = QStringLiteral("qtbase_") + QString::fromStdString(catalogLanguage) + QStringLiteral(".qm");
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(file, folder) || !QCoreApplication::installTranslator(translator.get())) {
    std::fprintf(stderr, "Corvel: the toolkit's own texts stay English: %s cannot be read\n",
                 QDir(folder).filePath(file).toLocal8Bit().constData());
    return false;
  }
  Current().qt = std::move(translator);
  // Installed last, asked first; it answers only what Qt's file lacks.
  Current().gaps = std::make_unique<CatalogGaps>();
  QCoreApplication::installTranslator(Current().gaps.get());
  return true;
}
