#include "app/SignIn.h"
#include <windows.h>
#include "ui/Exceptions.h"
#include "ui/Paths.h"
#include "ui/Registry.h"

const char kRunKeyPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char kRunValueName[] = "Nimbrel";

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
  return !own.empty() && CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, named.data(),
                                        static_cast<int>(named.size()), own.data(),
                                        static_cast<int>(own.size())) == CSTR_EQUAL;
}

void SetStartAtSignIn(bool value) {
  TRegistry registry;
  if (value) {
    if (!registry.OpenKey(kRunKeyPath, true))
      throw ERegistryException(FormatMessageText("キー %s の作成に失敗しました", kRunKeyPath));
    std::string command(1, '"');
    command.append(ExecutablePath()).push_back('"');
    registry.WriteString(kRunValueName, command);
    return;
  }
  // Without the key there is nothing to remove, and nothing is created.
  if (registry.OpenKey(kRunKeyPath, false) && !registry.DeleteValue(kRunValueName))
    throw ERegistryException(FormatMessageText("'%s' の削除に失敗しました", kRunValueName));
}
