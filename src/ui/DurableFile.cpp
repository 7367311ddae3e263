#include "ui/DurableFile.h"
#include <winioctl.h>
#include <algorithm>
#include <cstddef>
#include <vector>
#include "ui/Handles.h"
#include "ui/Text.h"

TFileOperations& FileOperations() {
  static TFileOperations operations{
      [](HANDLE file, void* buffer, DWORD size, DWORD* read) {
        return ReadFile(file, buffer, size, read, nullptr);
      },
      [](const wchar_t* from, const wchar_t* to, DWORD flags) {
        return MoveFileExW(from, to, flags);
      },
      [](const wchar_t* replaced, const wchar_t* replacement, const wchar_t* backup, DWORD flags) {
        return ReplaceFileW(replaced, replacement, backup, flags, nullptr, nullptr);
      },
      [](HANDLE file, wchar_t* name, DWORD size) {
        return GetFinalPathNameByHandleW(file, name, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
      },
  };
  return operations;
}

namespace {
TKernelHandle OpenFile(HANDLE file) {
  return file == INVALID_HANDLE_VALUE ? TKernelHandle() : TKernelHandle(file);
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Names the system may see in their long form ("\\?\"), which takes no relative parts.
std::wstring LongForm(const std::wstring& path) {
  if (path.size() < MAX_PATH - 16 || path.rfind(L"\\\\?\\", 0) == 0) return path;
  std::wstring full(32768, L'\0');
  const DWORD length =
      GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length == 0 || length >= full.size()) return path;
  full.resize(length);
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Whether a refusal passes: the transient errors, and access denied where the path itself can be
// opened for writing (so another program's hold refused the step, not the file's rights).
bool Passes(DWORD error, const std::wstring& path) {
  if (TDurableFile::IsTransientError(error)) return true;
  if (error != ERROR_ACCESS_DENIED) return false;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
    return false;
  TKernelHandle probe = OpenFile(
      CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
  return probe || GetLastError() == ERROR_SHARING_VIOLATION;
}

// Runs `step` until it succeeds, fails for a cause that does not pass, or the deadline has come.
// The pauses grow from 10 to 250 ms; they are plain sleeps, so no handler of the program runs in
// the middle of a write. The last error stays in GetLastError.
template <typename Step>
bool Retried(DWORD start, unsigned retryMs, const std::wstring& path, Step&& step) {
  DWORD pause = 10;
  for (;;) {
    if (step()) return true;
    const DWORD error = GetLastError();
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= retryMs || !Passes(error, path)) {
      SetLastError(error);
      return false;
    }
    Sleep(std::min<DWORD>(pause, retryMs - elapsed));
    pause = std::min<DWORD>(pause * 2, 250);
  }
}

// A symbolic link's reparse data (REPARSE_DATA_BUFFER of the driver kit, the link's part).
struct TSymbolicLinkData {
  DWORD tag;
  WORD dataLength, reserved;
  WORD substituteOffset, substituteLength, printOffset, printLength;
  ULONG flags;
  wchar_t names[1];
};
constexpr ULONG kLinkIsRelative = 1;  // SYMLINK_FLAG_RELATIVE

// Where the symbolic link at `path` points, as a full path; empty when it is no such link.
std::wstring LinkTarget(const std::wstring& path) {
  TKernelHandle link =
      OpenFile(CreateFileW(LongForm(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!link) return std::wstring();
  std::vector<char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD size = 0;
  if (!DeviceIoControl(link.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                       static_cast<DWORD>(buffer.size()), &size, nullptr) ||
      size < offsetof(TSymbolicLinkData, names))
    return std::wstring();
  const auto* data = reinterpret_cast<const TSymbolicLinkData*>(buffer.data());
  if (data->tag != IO_REPARSE_TAG_SYMLINK) return std::wstring();
  const bool print = data->printLength > 0;
  std::wstring target(data->names + (print ? data->printOffset : data->substituteOffset) / 2,
                      (print ? data->printLength : data->substituteLength) / 2);
  if (target.rfind(L"\\??\\", 0) == 0) target = target.substr(4);
  if (data->flags & kLinkIsRelative) {
    const size_t slash = path.find_last_of(L"\\/");
    target = (slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1)) + target;
  }
  std::wstring full(32768, L'\0');
  const DWORD length =
      GetFullPathNameW(target.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length == 0 || length >= full.size()) return std::wstring();
  full.resize(length);
  return full;
}

// The bytes end in a line break (in UTF-16 too: its last unit is CR or LF).
bool EndsInLineBreak(const std::string& bytes) {
  if (bytes.empty()) return false;
  const char last = bytes.back();
  if (last == '\n' || last == '\r') return true;
  return bytes.size() >= 2 && last == '\0' &&
         (bytes[bytes.size() - 2] == '\n' || bytes[bytes.size() - 2] == '\r');
}
}  // namespace

bool TDurableFile::IsTransientError(unsigned long error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

std::wstring TDurableFile::SystemPath(const std::string& fileName) {
  return LongForm(Widen(fileName));
}

std::string TDurableFile::TemporaryFileName(const std::string& fileName) {
  return fileName + ".tmp";
}

std::string TDurableFile::BackupFileName(const std::string& fileName) {
  return fileName + ".bak.tmp";
}

unsigned long TDurableFile::Read(const std::string& fileName, std::string& bytes) {
  bytes.clear();
  const std::wstring path = SystemPath(fileName);
  TKernelHandle file = OpenFile(CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
        (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)))
      return ERROR_FILE_NOT_FOUND;
    return error ? error : ERROR_READ_FAULT;
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return GetLastError();
  bytes.reserve(static_cast<size_t>(size.QuadPart));
  std::vector<char> buffer(65536);
  DWORD read = 0;
  for (;;) {
    if (!FileOperations().Read(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                               &read)) {
      const DWORD error = GetLastError();
      bytes.clear();
      return error ? error : ERROR_READ_FAULT;
    }
    if (read == 0) break;
    bytes.append(buffer.data(), read);
  }
  // A read that ends before the file does (or runs past it) has not seen the file as it is.
  if (bytes.size() != static_cast<unsigned long long>(size.QuadPart)) {
    bytes.clear();
    return ERROR_HANDLE_EOF;
  }
  return ERROR_SUCCESS;
}

TFileStamp TDurableFile::Stamp(const std::string& fileName) {
  TFileStamp stamp;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(SystemPath(fileName).c_str(), GetFileExInfoStandard, &data))
    return stamp;
  // A link's own times do not move when its target is written.
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
      !GetFileAttributesExW(SystemPath(RealFileName(fileName)).c_str(), GetFileExInfoStandard,
                            &data))
    return stamp;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return stamp;
  stamp.exists = true;
  stamp.writeTime = (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                    data.ftLastWriteTime.dwLowDateTime;
  stamp.size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return stamp;
}

unsigned long TDurableFile::CheckWritable(const std::string& fileName) {
  const std::string target = RealFileName(fileName);
  const std::wstring path = SystemPath(target);
  if (Exists(path)) {
    TKernelHandle file = OpenFile(
        CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    return file ? ERROR_SUCCESS : GetLastError();
  }
  // The folder must take the new file.
  TKernelHandle probe =
      OpenFile(CreateFileW(SystemPath(TemporaryFileName(target)).c_str(), GENERIC_WRITE, 0, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  return probe || GetLastError() == ERROR_FILE_EXISTS ? ERROR_SUCCESS : GetLastError();
}

unsigned long TDurableFile::Write(const std::string& fileName, const std::string& bytes,
                                  unsigned retryMs) {
  const DWORD start = GetTickCount();
  const std::string target = RealFileName(fileName);
  const std::wstring path = SystemPath(target);
  const std::wstring temporary = SystemPath(TemporaryFileName(target));
  const std::wstring backup = SystemPath(BackupFileName(target));
  TFileOperations& operations = FileOperations();
  // The temporary file goes only while the file is there: otherwise it may be the only copy.
  const auto failed = [&](DWORD error) {
    if (Exists(path)) DeleteFileW(temporary.c_str());
    return error;
  };
  {
    TKernelHandle file;
    Retried(start, retryMs, temporary, [&] {
      file = OpenFile(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
      return bool(file);
    });
    if (!file) return GetLastError();
    DWORD written = 0;
    const bool ok =
        WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size() && FlushFileBuffers(file.get());
    if (!ok) {
      const DWORD error = GetLastError();
      file.reset();
      DeleteFileW(temporary.c_str());
      return error ? error : ERROR_WRITE_FAULT;
    }
  }
  // A folder in the file's place is never replaced.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    DeleteFileW(temporary.c_str());
    return ERROR_ACCESS_DENIED;
  }
  const DWORD replaceExisting = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  DWORD answer = ERROR_SUCCESS;
  // Whether the file is there is asked at each try: it may come or go in the meantime.
  const bool placed = Retried(start, retryMs, path, [&] {
    if (!Exists(path))
      return bool(operations.Move(temporary.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH));
    if (operations.Replace(path.c_str(), temporary.c_str(), backup.c_str(),
                           REPLACEFILE_IGNORE_MERGE_ERRORS)) {
      DeleteFileW(backup.c_str());
      return true;
    }
    answer = GetLastError();
    switch (answer) {
      case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
        // With a backup name both files keep their names; without one the file is gone.
        if (operations.Move(temporary.c_str(), path.c_str(), replaceExisting)) return true;
        SetLastError(answer);
        return false;
      case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2: {
        // The file is under the backup name now; the new one takes the name, or the old one
        // comes back.
        if (operations.Move(temporary.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) {
          DeleteFileW(backup.c_str());
          return true;
        }
        if (!Exists(path) && Exists(backup))
          operations.Move(backup.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH);
        SetLastError(answer);
        return false;
      }
      case ERROR_NOT_SUPPORTED:
      case ERROR_INVALID_PARAMETER:
        if (operations.Move(temporary.c_str(), path.c_str(), replaceExisting)) return true;
        return false;
      default:
        SetLastError(answer);
        return false;
    }
  });
  if (placed) return ERROR_SUCCESS;
  return failed(GetLastError());
}

std::string TDurableFile::RealFileName(const std::string& fileName) {
  // The file's own links first, one after the other (a bounded chain), then what the system says
  // of the file at their end (which also sees links among its folders, where it can).
  std::wstring path = Widen(fileName);
  for (int hop = 0; hop < 32; ++hop) {
    const DWORD attributes = GetFileAttributesW(LongForm(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
      break;
    const std::wstring target = LinkTarget(path);
    if (target.empty()) break;
    path = target;
  }
  const std::string followed = Narrow(path);
  TKernelHandle file = OpenFile(CreateFileW(LongForm(path).c_str(), 0, kShareAll, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return followed;
  std::wstring name(32768, L'\0');
  const DWORD length =
      FileOperations().FinalName(file.get(), name.data(), static_cast<DWORD>(name.size()));
  if (length == 0 || length >= name.size()) return followed;
  name.resize(length);
  if (name.rfind(L"\\\\?\\UNC\\", 0) == 0)
    name = L"\\\\" + name.substr(8);
  else if (name.rfind(L"\\\\?\\", 0) == 0)
    name = name.substr(4);
  return Narrow(name);
}

void TDurableFile::RecoverTemporaryFile(const std::string& fileName) {
  const std::string target = RealFileName(fileName);
  const std::wstring path = SystemPath(target);
  const std::wstring temporary = SystemPath(TemporaryFileName(target));
  const std::wstring backup = SystemPath(BackupFileName(target));
  if (!Exists(path)) {
    std::string bytes;
    const bool complete =
        Read(TemporaryFileName(target), bytes) == ERROR_SUCCESS && EndsInLineBreak(bytes);
    if (!(complete && MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) &&
        !(Exists(backup) && MoveFileExW(backup.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH))) {
      // A part of a file is no file; what could not be put in place waits for the next start.
      if (!complete) DeleteFileW(temporary.c_str());
      return;
    }
  }
  DeleteFileW(temporary.c_str());
  DeleteFileW(backup.c_str());
}
