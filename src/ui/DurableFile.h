#pragma once
// A file that is read whole and replaced whole, in one step, so that a reader sees the old file or
// the new one and never a part, and no failure of the system loses it. No text: bytes only.
//
// A write goes beside the file under a temporary name (TemporaryFileName), is flushed, and is put
// in its place: an existing file with ReplaceFileW (its attributes, security and streams kept),
// with a backup name (BackupFileName), a missing one by a move. Each documented answer of
// ReplaceFileW has its own way on:
//   ERROR_UNABLE_TO_REMOVE_REPLACED (1175)  nothing changed: tried again, like a sharing violation
//   ERROR_UNABLE_TO_MOVE_REPLACEMENT (1176) the file is where it was (or gone): the temporary
//                                           file is moved over it
//   ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 (1177) the file is under the backup name: the temporary file
//                                           is moved to the name; where that fails the backup is
//                                           moved back
//   ERROR_NOT_SUPPORTED, ERROR_INVALID_PARAMETER (a redirector that refuses the call): the
//                                           temporary file is moved over the file, write-through
// A temporary file is removed only while the file itself is still there: where it is the only
// copy it stays, and the next start adopts it (RecoverTemporaryFile).
// A symbolic link is followed and its target replaced (the temporary file beside the target).
// Paths that may pass MAX_PATH are given to the system in their "\\?\" form.
#include <windows.h>
#include <functional>
#include <string>

// The file operations through which a durable file is read and replaced, each standing for the
// system call named, with its arguments and result (the error in GetLastError). Tests replace one
// to make the system answer as Windows can and Wine cannot, or to watch the calls.
struct TFileOperations {
  std::function<BOOL(HANDLE file, void* buffer, DWORD size, DWORD* read)> Read;   // ReadFile
  std::function<BOOL(const wchar_t* from, const wchar_t* to, DWORD flags)> Move;  // MoveFileExW
  // ReplaceFileW with a backup file name (which may be null)
  std::function<BOOL(const wchar_t* replaced, const wchar_t* replacement, const wchar_t* backup,
                     DWORD flags)>
      Replace;
  // GetFinalPathNameByHandleW with FILE_NAME_NORMALIZED | VOLUME_NAME_DOS
  std::function<DWORD(HANDLE file, wchar_t* name, DWORD size)> FinalName;
};
TFileOperations& FileOperations();

// When and how large a file was last written; equal stamps mean nobody wrote it in between.
struct TFileStamp {
  bool exists = false;
  unsigned long long writeTime = 0;
  unsigned long long size = 0;
  bool operator==(const TFileStamp&) const = default;
};

class TDurableFile {
public:
  // The refusals of another program's hold, which pass: sharing and lock violations, and
  // ReplaceFileW's "nothing changed". Access denied is not among them: it is how a file that may
  // not be written answers, and waiting does not change it.
  static bool IsTransientError(unsigned long error);

  // Reads a file whole: ERROR_SUCCESS when every byte of it was read (as many as its size),
  // ERROR_FILE_NOT_FOUND when there is no file at that path (nothing, or a folder), else the
  // system's error of the open or read that failed; `bytes` is then empty. One try.
  static unsigned long Read(const std::string& fileName, std::string& bytes);
  // Writes `bytes` as the whole file; ERROR_SUCCESS or the system's error of the step that failed.
  // Refusals that pass are tried again until `retryMs` have passed, in all (0: each step once),
  // with short pauses in which no message is handled.
  static unsigned long Write(const std::string& fileName, const std::string& bytes,
                             unsigned retryMs);
  // Whether the file can be opened for writing (no file: whether its folder takes a new one).
  static unsigned long CheckWritable(const std::string& fileName);
  static TFileStamp Stamp(const std::string& fileName);

  // The file a name stands for: a symbolic link (or a chain of them) followed to its target; the
  // name itself when it names no file.
  static std::string RealFileName(const std::string& fileName);
  static std::string TemporaryFileName(const std::string& fileName);
  static std::string BackupFileName(const std::string& fileName);
  // At start, before the file is used: where the file is missing, a complete temporary file (its
  // last byte a line break) takes its place, else the backup that a replacement left; any other
  // leftover is removed.
  static void RecoverTemporaryFile(const std::string& fileName);
  // The name in its "\\?\" form where it may pass MAX_PATH, else as it is.
  static std::wstring SystemPath(const std::string& fileName);
};
