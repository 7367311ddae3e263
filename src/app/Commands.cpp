#include "app/Commands.h"
#include <array>
#include <utility>
#include "ui/Form.h"
#include "ui/Text.h"

namespace {
// The mark of our WM_COPYDATA ("NMBC") and of the window that takes it.
constexpr ULONG_PTR kCommandDataId = 0x434D424E;
constexpr wchar_t kCommandWindowProperty[] = L"Nimbrel.Commands";

constexpr std::array<std::pair<TCommand, const wchar_t*>, 5> kNames{{
    {TCommand::show, L"show"},
    {TCommand::rules, L"rules"},
    {TCommand::pause, L"pause"},
    {TCommand::resume, L"resume"},
    {TCommand::exit, L"exit"},
}};

const wchar_t* NameOf(TCommand command) {
  for (const auto& [known, name] : kNames)
    if (known == command) return name;
  return nullptr;
}

// The running copy's window that takes the commands, and its process, waiting at most
// `timeoutMs` for a copy that is still starting; null when there is none.
HWND FindCommandWindow(DWORD timeoutMs, DWORD& pid) {
  const DWORD start = GetTickCount();
  for (;;) {
    for (HWND w = FindWindowExW(nullptr, nullptr, TForm::kClassName, nullptr); w;
         w = FindWindowExW(nullptr, w, TForm::kClassName, nullptr)) {
      pid = 0;
      GetWindowThreadProcessId(w, &pid);
      if (pid != GetCurrentProcessId() && GetPropW(w, kCommandWindowProperty)) return w;
    }
    if (GetTickCount() - start >= timeoutMs) return nullptr;
    Sleep(50);
  }
}
}  // namespace

bool CommandFromArguments(const std::vector<std::string>& arguments, TCommand& command) {
  command = TCommand::none;
  if (arguments.size() <= 1) return true;
  if (arguments.size() > 2) return false;
  const std::wstring argument = Widen(arguments[1]);
  if (argument.size() < 2 || (argument[0] != L'/' && argument[0] != L'-')) return false;
  for (const auto& [known, name] : kNames) {
    if (CompareStringOrdinal(argument.c_str() + 1, -1, name, -1, TRUE) == CSTR_EQUAL) {
      command = known;
      return true;
    }
  }
  return false;
}

TCommand CommandFromCopyData(const COPYDATASTRUCT* data) {
  // The sender may be any program: only our mark, a size that fits one of the names exactly and
  // the name itself, without a terminator, are taken.
  if (!data || data->dwData != kCommandDataId || !data->lpData || data->cbData % 2 != 0)
    return TCommand::none;
  const std::wstring_view sent(static_cast<const wchar_t*>(data->lpData), data->cbData / 2);
  for (const auto& [known, name] : kNames)
    if (sent == name) return known;
  return TCommand::none;
}

void SetCommandWindow(HWND window, bool commands) {
  if (commands)
    SetPropW(window, kCommandWindowProperty, reinterpret_cast<HANDLE>(1));
  else
    RemovePropW(window, kCommandWindowProperty);
}

bool SendCommand(TCommand command, DWORD timeoutMs) {
  const wchar_t* name = NameOf(command);
  if (!name) return false;
  DWORD pid = 0;
  HWND window = FindCommandWindow(timeoutMs, pid);
  if (!window) return false;
  // The running copy may bring its windows to the front.
  AllowSetForegroundWindow(pid);
  COPYDATASTRUCT data{kCommandDataId, static_cast<DWORD>(wcslen(name) * sizeof(wchar_t)),
                      const_cast<wchar_t*>(name)};
  DWORD_PTR taken = 0;
  return SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                             SMTO_ABORTIFHUNG, timeoutMs, &taken) != 0 &&
         taken == TRUE;
}
