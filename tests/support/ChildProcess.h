#pragma once
// A helper program started by a test, with its standard output read line by line.
#include <windows.h>
#include <string>

// The full path of a program that lies beside the running test program.
std::string ProgramBesideThisOne(const std::string& fileName);

class TChildProcess {
public:
  // Starts `commandLine` with its standard output on a pipe; throws std::runtime_error when it
  // cannot be started.
  explicit TChildProcess(const std::string& commandLine);
  // Ends the process abruptly if it still runs.
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // The next line of output without its line end. Pumps the calling thread's messages while it
  // waits, so the child may send to this thread's windows. False on timeout or end of output.
  bool ReadLine(std::string& line, DWORD timeoutMs);
  // Ends the process at once (TerminateProcess), as a killed program ends, and waits for it.
  void Terminate();
  // Waits for the process to end; false on timeout.
  bool Wait(DWORD timeoutMs);
  DWORD ProcessId() const { return info_.dwProcessId; }

private:
  PROCESS_INFORMATION info_{};
  HANDLE output_ = nullptr;
  std::string buffer_;
};
