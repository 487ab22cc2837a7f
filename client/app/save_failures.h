#pragma once
// What the user is told about data that could not be saved (a full or read-only disk): the data
// by the names the user knows, and the texts of the notices. The store keeps which saves fail
// (DataStore::FailingSaves).
#include <string>
#include <vector>

// The data's name as the user knows it, translated: the store's section names and the names other
// data report their saves under (DataStore::ReportSave). Any other name stays as it is.
std::wstring SavedDataName(const std::wstring& name);

// While the program runs: which data could not be saved, one a line, and that saving goes on.
std::wstring SaveFailedText(const std::vector<std::wstring>& names);

// At the end: which data could not be saved, the data folder (which the user may have to make
// writable), and the question whether to try again.
std::wstring SaveFailedAtExitText(const std::vector<std::wstring>& names, const std::wstring& folder);

// The caption of both.
std::wstring SaveFailedCaption();
