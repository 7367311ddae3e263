#include "app/SignIn.h"
#include <windows.h>
#include "ui/Exceptions.h"
#include "ui/Language.h"
#include "ui/Paths.h"
#include "ui/Registry.h"
#include "ui/Text.h"

const char kRunKeyPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char kRunValueName[] = "Nimbrel";
const char kStartupApprovedKeyPath[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

namespace {
// Windows' switch for the Run value says off: its first byte is other than 02. No switch is on.
bool SwitchedOffByWindows() {
  TRegistry registry;
  if (!registry.OpenKeyReadOnly(kStartupApprovedKeyPath)) return false;
  const auto data = registry.ReadBinary(kRunValueName);
  return data && (data->empty() || static_cast<unsigned char>((*data)[0]) != 0x02);
}
}  // namespace

std::string RunValuePath(const std::string& value) {
  if (value.size() >= 2 && value.front() == '"') {
    const auto close = value.find('"', 1);
    if (close != std::string::npos) return value.substr(1, close - 1);
  }
  return value;
}

bool StartsAtSignIn() {
  TRegistry registry;
  if (!registry.OpenKeyReadOnly(kRunKeyPath)) return false;
  const auto value = registry.ReadString(kRunValueName);
  if (!value) return false;
  const std::string named = RunValuePath(*value), own = ExecutablePath();
  // File names compare as the file system does: letter case ignored, nothing else.
  return !own.empty() &&
         CompareStringOrdinal(Widen(named).c_str(), -1, Widen(own).c_str(), -1, TRUE) ==
             CSTR_EQUAL &&
         !SwitchedOffByWindows();
}

void SetStartAtSignIn(bool value) {
  TRegistry registry;
  if (value) {
    if (!registry.OpenKey(kRunKeyPath, true))
      throw ERegistryException(FormatMessageText(UiTexts().RegistryKeyNotCreated, kRunKeyPath));
    std::string command(1, '"');
    command.append(ExecutablePath()).push_back('"');
    registry.WriteString(kRunValueName, command);
    // Windows would not start it while its own switch says off: the user has just said on.
    TRegistry approved;
    if (SwitchedOffByWindows() && approved.OpenKey(kStartupApprovedKeyPath, false) &&
        !approved.DeleteValue(kRunValueName))
      throw ERegistryException(FormatMessageText(UiTexts().RegistryValueNotDeleted, kRunValueName));
    return;
  }
  // Without the key there is nothing to remove, and nothing is created.
  if (registry.OpenKey(kRunKeyPath, false) && !registry.DeleteValue(kRunValueName))
    throw ERegistryException(FormatMessageText(UiTexts().RegistryValueNotDeleted, kRunValueName));
}
