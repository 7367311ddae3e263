// Loading and saving the rule lists of the settings file, at 2,000 and 20,000 rules, and the time
// from a rule change in the main window to the file on disk.
//
// Each case starts from a settings file that holds the rules (as every later start does), with
// the placement keeper's section beside them. Load is ReadRuleLists into a new window list, save
// is WriteRuleLists of that list, each timed over a few rounds; the median is reported. The
// baseline, timed in the same rounds over the same file, is the bare profile calls that a load and
// a save cannot do without: one section read into a buffer that fits, and one section erase and
// write of the prepared lines. The rules are ordinary captions, some with double-byte characters
// and some in the quoted form.
// A save writes the whole file anew and replaces the old one; the bare profile calls are what the
// same work costs through the system's profile functions.
// Prints one row per case, then the cost per rule of 20,000 against 2,000 (about 1 when the cost
// grows in proportion to the list) and whether the goal (under 500 ms at 2,000 rules, under
// 5,000 ms at 20,000) was met on this machine. Last, at 2,000 rules: a rule added and reported to
// the main window as a change, then the message loop run until the file on disk holds the rule;
// the median time of that and the delay the save is scheduled after.
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "app/FormMainU.h"
#include "app/RuleLists.h"
#include "tracking/IEWindow.h"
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

struct TResult {
  double load;
  double save;
  double bareRead;
  double bareWrite;
};

TResult RunCase(int rules, int rounds) {
  const std::string path = SettingsFileName();
  DeleteFileA(path.c_str());
  WritePrivateProfileStringA("Locations", "Left", "195", path.c_str());
  {
    TIEWindowList list;
    for (int i = 0; i < rules; ++i) list.ExcludeList().Add(Caption(i));
    WriteRuleLists(list);
  }
  std::string lines;
  for (int i = 0; i < rules; ++i) {
    lines += "Caption" + std::to_string(i) + "=" + ProfileValueFor(Caption(i));
    lines.push_back('\0');
  }
  lines.push_back('\0');
  std::vector<char> buffer(lines.size() * 2 + 4096);

  std::vector<double> load, save, bareRead, bareWrite;
  for (int round = 0; round < rounds; ++round) {
    TIEWindowList list;
    double start = NowMs();
    ReadRuleLists(list);
    load.push_back(NowMs() - start);
    if (list.ExcludeList().Count() != rules)
      std::printf("warning: loaded %d rules of %d\n", list.ExcludeList().Count(), rules);

    start = NowMs();
    WriteRuleLists(list);
    save.push_back(NowMs() - start);

    start = NowMs();
    GetPrivateProfileSectionA("ExcludeList", buffer.data(), static_cast<DWORD>(buffer.size()),
                              path.c_str());
    bareRead.push_back(NowMs() - start);

    start = NowMs();
    WritePrivateProfileStringA("ExcludeList", nullptr, nullptr, path.c_str());
    WritePrivateProfileSectionA("ExcludeList", lines.data(), path.c_str());
    bareWrite.push_back(NowMs() - start);
  }
  DeleteFileA(path.c_str());
  return {Median(load), Median(save), Median(bareRead), Median(bareWrite)};
}

bool FileHolds(const std::string& path, const std::string& text) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes.find(text) != std::string::npos;
}

// The time from a change reported to the main window to the file on disk holding it.
double ChangeToDisk(int rules, int rounds) {
  const std::string path = SettingsFileName();
  DeleteFileA(path.c_str());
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
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      if (NowMs() - start > 10000) {
        std::printf("warning: the change was not on disk after 10 s\n");
        break;
      }
    }
    times.push_back(NowMs() - start);
  }
  delete win;
  NimbrelWin = nullptr;
  DeleteFileA(path.c_str());
  return Median(times);
}
}  // namespace

int main() {
  const int sizes[] = {2000, 20000};
  TResult results[2];
  std::printf("%8s %10s %10s %14s %15s %10s %10s\n", "rules", "load ms", "save ms", "bare read ms",
              "bare write ms", "load/bare", "save/bare");
  for (int i = 0; i < 2; ++i) {
    const TResult& r = results[i] = RunCase(sizes[i], sizes[i] > 2000 ? 3 : 5);
    std::printf("%8d %10.1f %10.1f %14.1f %15.1f %10.2f %10.2f\n", sizes[i], r.load, r.save,
                r.bareRead, r.bareWrite, r.load / r.bareRead, r.save / r.bareWrite);
    std::fflush(stdout);
  }
  std::printf("cost per rule 20,000 against 2,000: load %.2f, save %.2f\n",
              results[1].load / results[0].load / 10, results[1].save / results[0].save / 10);
  const bool met = results[0].load < 500 && results[0].save < 500 && results[1].load < 5000 &&
                   results[1].save < 5000;
  std::printf("goal (2,000 under 500 ms, 20,000 under 5,000 ms, load and save): %s\n",
              met ? "met" : "not met");
  const double toDisk = ChangeToDisk(2000, 5);
  std::printf(
      "change to file on disk at 2,000 rules: %.1f ms (the save is due %u ms after the "
      "first change; the goal is within 1,000 ms: %s)\n",
      toDisk, TNimbrelWin::kSaveDelayMs, toDisk < 1000 ? "met" : "not met");
  return 0;
}
