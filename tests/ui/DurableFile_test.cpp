// The durable file: its replacement answered for every outcome that ReplaceFileW documents, as
// Windows gives them. Wine gives few of them, so these go through the replaceable file operations,
// which play the documented behaviour on the real files: what has happened to the two files when
// the call returns each error.
#include <gtest/gtest.h>
#include <windows.h>
#include <functional>
#include <string>
#include <vector>
#include "ui/DurableFile.h"
#include "ui/Text.h"

namespace {
std::string TempDirectory() {
  wchar_t directory[MAX_PATH];
  GetTempPathW(MAX_PATH, directory);
  return Narrow(directory);
}

std::string Bytes(const std::string& path) {
  std::string bytes;
  return TDurableFile::Read(path, bytes) == ERROR_SUCCESS ? bytes : "(no file)";
}

void Put(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileW(TDurableFile::SystemPath(path).c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

bool Exists(const std::string& path) {
  return GetFileAttributesW(TDurableFile::SystemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

class DurableFileTest : public ::testing::Test {
protected:
  DurableFileTest()
      : path(TempDirectory() + "nimbrel-durable-" + std::to_string(GetCurrentProcessId()) +
             ".ini") {
    Clean();
  }
  ~DurableFileTest() override {
    FileOperations() = system;
    Clean();
  }
  void Clean() {
    for (const std::string& name :
         {path, TDurableFile::TemporaryFileName(path), TDurableFile::BackupFileName(path)})
      DeleteFileW(TDurableFile::SystemPath(name).c_str());
  }
  const TFileOperations system = FileOperations();
  std::string path;
};
}  // namespace

// Each documented answer of ReplaceFileW, played on the files as Windows leaves them, and what the
// write does next. The old file's bytes are "old", the new ones "new".
TEST_F(DurableFileTest, EveryAnswerOfTheReplacementKeepsAWholeFile) {
  struct TCase {
    const char* name;
    // Leaves the files as Windows does for this answer, and gives it; called for the first call
    // only, the later ones go through.
    std::function<BOOL(const wchar_t* replaced, const wchar_t* replacement, const wchar_t* backup)>
        answer;
    bool moveFails;        // the moves after the answer fail too (a full disk, a lost share)
    unsigned long result;  // of the write
    const char* file;      // then at the file's name
    bool temporaryLeft;    // the temporary file still there (the only copy of the new bytes)
  };
  const auto fail = [](DWORD error) {
    SetLastError(error);
    return FALSE;
  };
  const TCase cases[] = {
      // Nothing changed: tried again, and then it goes through.
      {"1175, nothing changed", [&](auto, auto, auto) { return fail(1175); }, false, 0, "new",
       false},
      // With a backup name both files keep their names: the new one is moved over the old.
      {"1176, both kept", [&](auto, auto, auto) { return fail(1176); }, false, 0, "new", false},
      // Without one the old file is gone and the new one under its temporary name.
      {"1176, the file removed",
       [&](const wchar_t* replaced, auto, auto) {
         DeleteFileW(replaced);
         return fail(1176);
       },
       false, 0, "new", false},
      {"1176, the file removed and no move goes through",
       [&](const wchar_t* replaced, auto, auto) {
         DeleteFileW(replaced);
         return fail(1176);
       },
       true, 1176, "(no file)", true},
      // The old file is under the backup name: the new one takes the name.
      {"1177",
       [&](const wchar_t* replaced, auto, const wchar_t* backup) {
         MoveFileExW(replaced, backup, 0);
         return fail(1177);
       },
       false, 0, "new", false},
      // Where the new one cannot take the name either, the old one comes back.
      {"1177 and the move fails",
       [&](const wchar_t* replaced, auto, const wchar_t* backup) {
         MoveFileExW(replaced, backup, 0);
         return fail(1177);
       },
       true, 1177, "old", false},
      // A redirector that refuses the call: the new file is moved over the old one.
      {"not supported", [&](auto, auto, auto) { return fail(ERROR_NOT_SUPPORTED); }, false, 0,
       "new", false},
      {"invalid parameter", [&](auto, auto, auto) { return fail(ERROR_INVALID_PARAMETER); }, false,
       0, "new", false},
      {"a full disk", [&](auto, auto, auto) { return fail(ERROR_DISK_FULL); }, false,
       ERROR_DISK_FULL, "old", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Clean();
    Put(path, "old");
    int calls = 0;
    std::vector<std::wstring> backups;
    FileOperations().Replace = [&](const wchar_t* replaced, const wchar_t* replacement,
                                   const wchar_t* backup, DWORD flags) {
      backups.push_back(backup ? backup : L"");
      if (++calls == 1) return c.answer(replaced, replacement, backup);
      return system.Replace(replaced, replacement, backup, flags);
    };
    FileOperations().Move = [&](const wchar_t* from, const wchar_t* to, DWORD flags) {
      // The move of the old file back from its backup name goes through.
      if (c.moveFails &&
          std::wstring(from) != TDurableFile::SystemPath(TDurableFile::BackupFileName(path))) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
      }
      return system.Move(from, to, flags);
    };
    EXPECT_EQ(TDurableFile::Write(path, "new", 300), c.result);
    FileOperations() = system;
    EXPECT_EQ(Bytes(path), c.file);
    EXPECT_EQ(Exists(TDurableFile::TemporaryFileName(path)), c.temporaryLeft);
    ASSERT_FALSE(backups.empty());
    EXPECT_EQ(Narrow(backups[0]),
              Narrow(TDurableFile::SystemPath(TDurableFile::BackupFileName(path))));
    EXPECT_FALSE(Exists(TDurableFile::BackupFileName(path)) && c.result == 0);
    // What a write left is whole at the next start.
    TDurableFile::RecoverTemporaryFile(path);
    EXPECT_EQ(Bytes(path), c.temporaryLeft ? "(no file)" : c.file);
  }
}

// The next start finds the file missing: a complete temporary file takes its place, else the
// backup that a replacement left; what stays beside an existing file goes.
TEST_F(DurableFileTest, TheStartAdoptsWhatAReplacementLeft) {
  const std::string temporary = TDurableFile::TemporaryFileName(path);
  const std::string backup = TDurableFile::BackupFileName(path);
  Put(temporary, "[S]\r\nk=new\r\n");
  Put(backup, "[S]\r\nk=old\r\n");
  TDurableFile::RecoverTemporaryFile(path);
  EXPECT_EQ(Bytes(path), "[S]\r\nk=new\r\n");
  EXPECT_FALSE(Exists(temporary));
  EXPECT_FALSE(Exists(backup));

  DeleteFileW(Widen(path).c_str());
  Put(temporary, "[S]\r\nk=ne");  // a part
  Put(backup, "[S]\r\nk=old\r\n");
  TDurableFile::RecoverTemporaryFile(path);
  EXPECT_EQ(Bytes(path), "[S]\r\nk=old\r\n");
  EXPECT_FALSE(Exists(temporary));
  EXPECT_FALSE(Exists(backup));
}

// A sharing violation is waited out; access denied to a file that may not be written is not.
TEST_F(DurableFileTest, OnlyARefusalThatPassesIsTriedAgain) {
  Put(path, "old");
  for (const DWORD error : {DWORD(ERROR_SHARING_VIOLATION), DWORD(ERROR_ACCESS_DENIED)}) {
    SCOPED_TRACE(error);
    int calls = 0;
    SetFileAttributesW(Widen(path).c_str(), error == ERROR_ACCESS_DENIED ? FILE_ATTRIBUTE_READONLY
                                                                         : FILE_ATTRIBUTE_NORMAL);
    FileOperations().Replace = [&](auto, auto, auto, DWORD) {
      ++calls;
      SetLastError(error);
      return FALSE;
    };
    const DWORD start = GetTickCount();
    EXPECT_EQ(TDurableFile::Write(path, "new", 300), error);
    const DWORD took = GetTickCount() - start;
    FileOperations() = system;
    SetFileAttributesW(Widen(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    if (error == ERROR_ACCESS_DENIED) {
      EXPECT_EQ(calls, 1);
    } else {
      EXPECT_GT(calls, 1);
      EXPECT_GE(took, 250u);
    }
    EXPECT_EQ(Bytes(path), "old");
  }
}

// A path longer than MAX_PATH is written and replaced through its long form.
TEST_F(DurableFileTest, APathBeyondMaxPathWorks) {
  std::string folder = TempDirectory() + "nimbrel-long-" + std::to_string(GetCurrentProcessId());
  std::vector<std::string> made{folder};
  ASSERT_TRUE(CreateDirectoryW(Widen(folder).c_str(), nullptr));
  while (folder.size() < MAX_PATH + 20) {
    folder += "\\" + std::string(40, 'd');
    ASSERT_TRUE(CreateDirectoryW(TDurableFile::SystemPath(folder).c_str(), nullptr)) << folder;
    made.push_back(folder);
  }
  const std::string file = folder + "\\Nimbrel.ini";
  EXPECT_EQ(TDurableFile::Write(file, "[S]\r\nk=1\r\n", 0), 0u);
  EXPECT_EQ(TDurableFile::Write(file, "[S]\r\nk=2\r\n", 0), 0u);
  EXPECT_EQ(Bytes(file), "[S]\r\nk=2\r\n");
  EXPECT_TRUE(TDurableFile::Stamp(file).exists);
  EXPECT_EQ(TDurableFile::CheckWritable(file), 0u);
  DeleteFileW(TDurableFile::SystemPath(file).c_str());
  for (auto it = made.rbegin(); it != made.rend(); ++it)
    RemoveDirectoryW(TDurableFile::SystemPath(*it).c_str());
}
