#pragma once
// The toolkit's own texts in the program's language: the file dialogs ("Look in", "File name"),
// the standard buttons of its message boxes, the context menus of its edits. The program's
// catalogs hold none of them; Qt's translations of its base module do.
#include <string>

// Installs Qt's translations for the catalog language ("zh_CN", "zh_TW" or "en_US") in place of
// those installed before (English needs none), and makes the language's locale the toolkit's
// default (its dates, sizes and names of file kinds). False, with a line on standard error, when Qt's
// file for the language is missing or unreadable: the toolkit's texts then stay English.
bool InstallToolkitTranslations(const std::string& catalogLanguage);

// Removes what InstallToolkitTranslations installed; the default locale is the system's again.
void RemoveToolkitTranslations();
