// Loading and saving the rule lists of the settings file, at 2,000 and 20,000 rules, and the time
// from a rule change in the main window to the file on disk.
//
// Each case starts from a settings file that holds the rules (as every later start does), with
// the placement keeper's section beside them, in one of two forms: CP932, as the program writes
// it, and the same text in UTF-8 without a mark, as a text editor saves it. A file without a mark
// is read in the encoding that makes sense of it, so the UTF-8 form costs every load the whole
// check; its save writes the whole file anew as UTF-16LE (unmarked UTF-8 is never written).
// Load is ReadRuleLists into a new window list, save is WriteRuleLists of that list with one rule
// added (a save that changes nothing writes nothing; this one writes the file), each timed
// over a few rounds, each round from the same file; the median is reported. The baseline, timed
// in the same rounds over the same file, is the bare profile calls that a load and a save cannot
// do without: one section read into a buffer that fits, and one section erase and write of the
// prepared lines. The rules are ordinary captions, some with Japanese text and some in the quoted
// form.
// A save writes the whole file anew and replaces the old one; the bare profile calls are what the
// same work costs through the system's profile functions (which read either form as CP932).
// Prints one row per case, then the cost per rule of 20,000 against 2,000 (about 1 when the cost
// grows in proportion to the list) and whether the goal (under 500 ms at 2,000 rules, under
// 5,000 ms at 20,000, in either form) was met on this machine. Last, at 2,000 rules: a rule added
// and reported to the main window as a change, then the message loop run until the file on disk
// holds the rule; the median time of that and the delay the save is scheduled after.
// Then the cost of the way a save puts the file in place, at 2,000 rules, nothing holding the
// file: a whole save (WriteRuleLists: the link check, the write of the temporary file, the
// replacement with ReplaceFileW inside the wait for another program's hold, which finds none)
// against the same bytes written and moved over the file with MoveFileExW as saves did before,
// and against the bare ReplaceFileW of the same bytes.
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>
#include "app/FormMainU.h"
#include "app/RuleLists.h"
#include "tracking/IEWindowList.h"
#include "ui/Text.h"
#include "ui/Timer.h"
#include "BenchKit.h"

namespace {

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string Caption(int i) {
  switch (i % 4) {
    case 0:
      return "Weather map " + std::to_string(i);
    case 1:
      return "天気予報 - 週間 " + std::to_string(i);
    case 2:
      return " Share prices " + std::to_string(i) + " ";  // written in the quoted form
    default:
      return "Sports results, page " + std::to_string(i) + " of the evening edition";
  }
}

std::string ReadBytes(const std::string& path) {
  std::string bytes;
  HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char buffer[65536];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0)
    bytes.append(buffer, read);
  CloseHandle(file);
  return bytes;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

// CP932 text as UTF-8.
std::string Utf8FromCp932(const std::string& bytes) {
  const int size = static_cast<int>(bytes.size());
  std::wstring wide(
      static_cast<size_t>(MultiByteToWideChar(932, 0, bytes.data(), size, nullptr, 0)), L'\0');
  MultiByteToWideChar(932, 0, bytes.data(), size, wide.data(), static_cast<int>(wide.size()));
  return Narrow(wide);
}

enum class TFileForm { Cp932, Utf8 };

struct TResult {
  double load;
  double save;
  double bareRead;
  double bareWrite;
};

TResult RunCase(int rules, TFileForm form, int rounds) {
  const std::string path = SettingsFileName();
  const std::wstring widePath = Widen(path);
  DeleteFileW(widePath.c_str());
  WritePrivateProfileStringW(L"Locations", L"Left", L"195", widePath.c_str());
  {
    // A run that starts without rules (its read of the file first, as every run's) and makes them.
    TIEWindowList list;
    ReadRuleLists(list);
    for (int i = 0; i < rules; ++i) list.ExcludeList().Add(Caption(i));
    WriteRuleLists(list);
  }
  std::string file = ReadBytes(path);
  if (form == TFileForm::Utf8) file = Utf8FromCp932(file);
  std::wstring lines;
  for (int i = 0; i < rules; ++i) {
    lines += Widen("Caption" + std::to_string(i) + "=" + ProfileValueFor(Caption(i)));
    lines.push_back(L'\0');
  }
  lines.push_back(L'\0');
  std::vector<wchar_t> buffer(lines.size() * 2 + 4096);

  std::vector<double> load, save, bareRead, bareWrite;
  for (int round = 0; round < rounds; ++round) {
    // Every round starts from the same file: the profile functions write it back as CP932.
    WriteBytes(path, file);
    TIEWindowList list;
    double start = NowMs();
    ReadRuleLists(list);
    load.push_back(NowMs() - start);
    if (list.ExcludeList().Count() != rules || list.ExcludeList().Strings(1) != Caption(1))
      std::printf("warning: loaded %d rules of %d, or not as written\n", list.ExcludeList().Count(),
                  rules);

    // A save with a change to write: one rule more (a save that changes nothing writes nothing).
    list.ExcludeList().Add("One more rule");
    start = NowMs();
    WriteRuleLists(list);
    save.push_back(NowMs() - start);
    TIEWindowList saved;
    ReadRuleLists(saved);
    if (saved.ExcludeList().Count() != rules + 1)
      std::printf("warning: the save did not write the rules\n");

    start = NowMs();
    GetPrivateProfileSectionW(L"ExcludeList", buffer.data(), static_cast<DWORD>(buffer.size()),
                              widePath.c_str());
    bareRead.push_back(NowMs() - start);

    start = NowMs();
    WritePrivateProfileStringW(L"ExcludeList", nullptr, nullptr, widePath.c_str());
    WritePrivateProfileSectionW(L"ExcludeList", lines.data(), widePath.c_str());
    bareWrite.push_back(NowMs() - start);
  }
  DeleteFileW(widePath.c_str());
  return {Median(load), Median(save), Median(bareRead), Median(bareWrite)};
}

bool FileHolds(const std::string& path, const std::string& text) {
  return ReadBytes(path).find(text) != std::string::npos;
}

// The time from a change reported to the main window to the file on disk holding it.
double ChangeToDisk(int rules, int rounds) {
  const std::string path = SettingsFileName();
  DeleteFileW(Widen(path).c_str());
  {
    TIEWindowList list;
    for (int i = 0; i < rules; ++i) list.ExcludeList().Add(Caption(i));
    WriteRuleLists(list);
  }
  auto* win = new TNimbrelWin(nullptr);
  NimbrelWin = win;
  win->Timer->SetEnabled(false);  // no tracking passes in the way
  std::vector<double> times;
  for (int round = 0; round < rounds; ++round) {
    // Built by appending: i686 GCC 12 warns falsely (-Wrestrict) on a literal + a string.
    std::string rule = "Changed rule ";
    rule += std::to_string(round);
    std::string line(1, '=');
    line.append(rule).append("\r\n");
    win->WindowList->IncludeList().Add(rule);
    const double start = NowMs();
    win->RulesChanged();
    while (!FileHolds(path, line)) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_ALLINPUT);
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      if (NowMs() - start > 10000) {
        std::printf("warning: the change was not on disk after 10 s\n");
        break;
      }
    }
    times.push_back(NowMs() - start);
  }
  delete win;
  NimbrelWin = nullptr;
  DeleteFileW(Widen(path).c_str());
  return Median(times);
}
}  // namespace

// Writes `bytes` beside `path` and puts them in its place with `place`; the time it took.
template <typename Place>
double TimedReplacement(const std::string& path, const std::string& bytes, Place&& place) {
  const std::string temporary = path + ".bench";
  const double start = NowMs();
  HANDLE file = CreateFileW(Widen(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  FlushFileBuffers(file);
  CloseHandle(file);
  if (!place(Widen(temporary), Widen(path))) std::printf("warning: the replacement failed\n");
  return NowMs() - start;
}

void ReplacementCost(int rules, int rounds) {
  const std::string path = SettingsFileName();
  DeleteFileW(Widen(path).c_str());
  TIEWindowList list;
  for (int i = 0; i < rules; ++i) list.ExcludeList().Add(Caption(i));
  WriteRuleLists(list);
  const std::string bytes = ReadBytes(path);
  std::vector<double> save, moved, replaced;
  for (int round = 0; round < rounds; ++round) {
    list.ExcludeList().Add("Round " + std::to_string(round));
    double start = NowMs();
    WriteRuleLists(list);
    save.push_back(NowMs() - start);
    moved.push_back(
        TimedReplacement(path, bytes, [](const std::wstring& from, const std::wstring& to) {
          return MoveFileExW(from.c_str(), to.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        }));
    replaced.push_back(
        TimedReplacement(path, bytes, [](const std::wstring& from, const std::wstring& to) {
          return ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                              nullptr, nullptr) != 0;
        }));
  }
  DeleteFileW(Widen(path).c_str());
  std::printf(
      "putting the file in place at %d rules, nothing holding it: whole save %.1f ms; the same "
      "bytes moved over the file (MoveFileExW) %.1f ms; replaced (ReplaceFileW) %.1f ms\n",
      rules, Median(save), Median(moved), Median(replaced));
}

int main() {
  const int sizes[] = {2000, 20000};
  const TFileForm forms[] = {TFileForm::Cp932, TFileForm::Utf8};
  TResult results[2][2];
  std::printf("%8s %6s %10s %10s %14s %15s %10s %10s\n", "rules", "file", "load ms", "save ms",
              "bare read ms", "bare write ms", "load/bare", "save/bare");
  bool met = true;
  for (int f = 0; f < 2; ++f) {
    for (int i = 0; i < 2; ++i) {
      const TResult& r = results[f][i] = RunCase(sizes[i], forms[f], sizes[i] > 2000 ? 3 : 5);
      std::printf("%8d %6s %10.1f %10.1f %14.1f %15.1f %10.2f %10.2f\n", sizes[i],
                  forms[f] == TFileForm::Cp932 ? "CP932" : "UTF-8", r.load, r.save, r.bareRead,
                  r.bareWrite, r.load / r.bareRead, r.save / r.bareWrite);
      std::fflush(stdout);
      met = met && r.load < (i ? 5000 : 500) && r.save < (i ? 5000 : 500);
    }
  }
  for (int f = 0; f < 2; ++f)
    std::printf("cost per rule 20,000 against 2,000, %s: load %.2f, save %.2f\n",
                forms[f] == TFileForm::Cp932 ? "CP932" : "UTF-8",
                results[f][1].load / results[f][0].load / 10,
                results[f][1].save / results[f][0].save / 10);
  std::printf("goal (2,000 under 500 ms, 20,000 under 5,000 ms, load and save): %s\n",
              met ? "met" : "not met");
  const double toDisk = ChangeToDisk(2000, 5);
  std::printf(
      "change to file on disk at 2,000 rules: %.1f ms (the save is due %u ms after the "
      "first change; the goal is within 1,000 ms: %s)\n",
      toDisk, TNimbrelWin::kSaveDelayMs, toDisk < 1000 ? "met" : "not met");
  ReplacementCost(2000, 9);
  return 0;
}
