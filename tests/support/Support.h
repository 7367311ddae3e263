#pragma once
// The shared test fixtures in one include: fake browser windows and a second GUI thread
// (FakeBrowser.h), bounded waits on the message loop (MessagePump.h) and helper processes
// (ChildProcess.h).
#include "support/ChildProcess.h"
#include "support/FakeBrowser.h"
#include "support/MessagePump.h"
#include <windows.h>
#include <optional>
#include <string>
#include <vector>

// A window's title and class name in UTF-8, read through the wide functions.
std::string WindowTextOf(HWND window);
std::string ClassNameOf(HWND window);
// The running test program's full name, and the folder for temporary files (with its trailing
// backslash), in UTF-8.
std::string ModulePath();
std::string TempDirectory();
// A value as the profile functions read it from an INI file (GetPrivateProfileStringW), in UTF-8.
std::string ProfileString(const std::string& file, const std::string& section,
                          const std::string& key, const std::string& defaultValue = "");
// Every "key=value" line of a section as the profile functions read it, in file order.
std::vector<std::string> ProfileSection(const std::string& file, const std::string& section);
// A registry value of text (REG_SZ), read and written through the wide functions; nullopt when
// the value does not exist or holds no text.
std::optional<std::string> RegistryText(HKEY key, const std::string& name);
void SetRegistryText(HKEY key, const std::string& name, const std::string& value);
