#include "support/ChildProcess.h"
#include <stdexcept>
#include <string>
#include <vector>
#include "support/MessagePump.h"
#include "ui/Text.h"

std::string ProgramBesideThisOne(const std::string& fileName) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::string directory = Narrow(path);
  const auto slash = directory.find_last_of("\\/");
  // In C:\t\a.exe the last slash is at index 4, so the first five characters, C:\t\, are kept.
  directory = slash == std::string::npos ? std::string() : directory.substr(0, slash + 1);
  return directory + fileName;
}

TChildProcess::TChildProcess(const std::string& commandLine) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE write = nullptr;
  if (!CreatePipe(&output_, &write, &inherit, 0)) throw std::runtime_error("cannot create a pipe");
  SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
  HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = write;
  startup.hStdError = write;
  std::wstring line = Widen(commandLine);
  const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &info_);
  const DWORD error = started ? ERROR_SUCCESS : GetLastError();
  CloseHandle(write);
  if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
  if (!started) {
    CloseHandle(output_);
    output_ = nullptr;
    throw std::runtime_error("cannot start " + commandLine + " (error " + std::to_string(error) +
                             ")");
  }
}

TChildProcess::~TChildProcess() {
  if (info_.hProcess) {
    if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) Terminate();
    CloseHandle(info_.hProcess);
    CloseHandle(info_.hThread);
  }
  if (output_) CloseHandle(output_);
}

bool TChildProcess::ReadLine(std::string& line, DWORD timeoutMs) {
  bool ended = false;
  auto lineReady = [&] {
    for (;;) {
      const auto end = buffer_.find('\n');
      if (end != std::string::npos) {
        line = buffer_.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        buffer_.erase(0, end + 1);
        return true;
      }
      // ReadFile on an empty pipe would block and hold up the message pump, so the peek comes
      // first.
      DWORD available = 0;
      if (!PeekNamedPipe(output_, nullptr, 0, nullptr, &available, nullptr)) {
        ended = true;
        return true;
      }
      if (available == 0) return false;
      char chunk[4096];
      DWORD read = 0;
      if (!ReadFile(output_, chunk, available < sizeof(chunk) ? available : sizeof(chunk), &read,
                    nullptr) ||
          read == 0) {
        ended = true;
        return true;
      }
      buffer_.append(chunk, read);
    }
  };
  return PumpUntil(lineReady, timeoutMs) && !ended;
}

void TChildProcess::Terminate() {
  TerminateProcess(info_.hProcess, 1);
  // TerminateProcess returns before the process is gone, hence the wait of up to 10 s.
  WaitForSingleObject(info_.hProcess, 10000);
}

bool TChildProcess::Wait(DWORD timeoutMs) {
  return PumpUntil([&] { return WaitForSingleObject(info_.hProcess, 0) == WAIT_OBJECT_0; },
                   timeoutMs);
}
