#pragma once
// The program's help: a compiled help file in the program folder, named by [ExtParam]
// "HelpFileName" of the function-configuration file, and opened with the desktop's handler.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

// The help file for a configured name: "<name>-<language id>.chm" in the program folder when that
// file exists, else "<name>.chm" there when it exists; empty otherwise, and for an empty name.
std::filesystem::path FindHelpFile(const std::filesystem::path& programFolder, const std::wstring& name,
                                   uint16_t languageId);

// The program's help file (configured name, program folder, language); empty when there is none.
std::wstring GetHelpFilePath();

// What the shell is asked to open: the path, followed by "::" and the topic when there is one.
std::wstring HelpShellTarget(const std::wstring& path, const std::wstring& topic);

// Brings forward an open top-level window titled exactly so; false when there is none.
using HelpWindowRaiser = std::function<bool(const std::wstring& title)>;
// Opens a target with the desktop's handler; more than 32 on success (OpenWithShell).
using HelpOpener = std::function<int(const std::wstring& target)>;

// Shows help on the topic (empty: the help's start): an open help window titled with the
// configured name is brought forward; otherwise the help file is opened. True when help was
// shown; false when no help file is configured or found, or it could not be opened.
bool ShowHelpTopic(const std::wstring& topic, const std::wstring& helpFileName, const std::wstring& helpFilePath,
                   const HelpWindowRaiser& raiseWindow, const HelpOpener& open);
// The same for the program's configuration, opening through the shell layer.
bool ShowHelpTopic(const std::wstring& topic, const HelpWindowRaiser& raiseWindow);
