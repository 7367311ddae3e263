// nimbrelctl: drives a running Nimbrel from outside, as a user at the desktop would, and reports
// what it shows and what it did to the browser windows. See kUsage.
#include "Driver.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "ui/Text.h"

namespace {

// Runs one command per start against a program that is already up: main reads the options, picks
// the command by name, and most of the work on windows goes through the driver functions. The
// order in main is what each command depends on. Commands that need no target process come first,
// then the process is found and attached, then come those that need only the process, then the
// rules window's, and last those that need the main window. Results go to stdout, errors to
// stderr. Nothing is kept between runs, so a script chains commands through the state of the
// driven program's windows.
const char kUsage[] =
    "nimbrelctl - drives a running Nimbrel from outside\n"
    "\n"
    "usage: nimbrelctl [--pid PID] [--timeout MS] [--utf8] COMMAND [ARGS]\n"
    "\n"
    "commands:\n"
    "  pid                  wait for a running Nimbrel and print its process id\n"
    "  show                 double-click the notification-area icon: the main window shows\n"
    "  menu KEY             open the icon's menu (right button) and choose the item with the\n"
    "                       accelerator KEY (s show, c close all ads, r rules window, p pause,\n"
    "                       l start at sign-in, x exit)\n"
    "  exit-via-menu        choose Exit (x) from the icon's menu and wait for the program to end\n"
    "  wait-exit            wait for the program to end\n"
    "  close                post WM_CLOSE to every top-level window of the program, as taskkill\n"
    "                       without /F does, and wait for it to end\n"
    "  end-session [closeapp|logoff]\n"
    "                       send WM_QUERYENDSESSION, then WM_ENDSESSION, to every top-level\n"
    "                       window of the program, as Restart Manager (closeapp, the default) or\n"
    "                       a logoff does, and wait for it to end\n"
    "  rows                 print the main window's rows: index, check box, picture and its\n"
    "                       meaning, text\n"
    "  check ROW on|off     turn a row's check box on or off, as a click does\n"
    "  rules                print the rules window's lists (exclude, include) and its message\n"
    "  rule-add LIST TEXT   type TEXT into the rules window's box of LIST (exclude or include)\n"
    "                       and press its 追加\n"
    "  rule-remove LIST button|key TEXT...\n"
    "                       select the entries TEXT... of LIST in the rules window and press its\n"
    "                       削除, or the Delete key\n"
    "  rules-close          press Esc in the rules window and wait until it is hidden\n"
    "  rules-move L T W H   move the rules window to these bounds\n"
    "  rules-controls       print the rules window's bounds, then each control's: class, left,\n"
    "                       top, width, height (screen pixels), text\n"
    "  move L T W H         move the main window to these bounds\n"
    "  bounds               print the main window's bounds: L T W H visible\n"
    "  windows              print every browser window, top of the z-order first: suppressed or\n"
    "                       not, rectangle, title\n"
    "  desktop              print every visible top-level window, top first: class, rectangle, title\n"
    "  answer-box           wait for a message box of the process, print it, press OK\n"
    "  block-logoff MS      keep a window that refuses to end the session, for at most MS ms\n"
    "  idle MS              wait MS ms without a window (a process that a session end skips)\n"
    "  hold-desktop FILE    bring the desktop up, create FILE, then hold the desktop up without a\n"
    "                       window until this process is ended\n"
    "\n"
    "options:\n"
    "  --pid PID      the Nimbrel process to drive (default: the one whose icon window exists)\n"
    "  --timeout MS   bound of every wait (default 5000)\n"
    "  --utf8         accepted for older scripts: titles are always printed in UTF-8\n"
    "Exit status: 0 done, 1 failed or timed out, 2 bad usage.\n";

// Returns the exit status 1 itself, so a caller can report and leave in one expression, also as
// the second branch of a conditional.
int Fail(const char* what) {
  std::fprintf(stderr, "nimbrelctl: %s\n", what);
  return 1;
}

// Takes a whole decimal number: "12" gives 12, while "12x" is refused because strtol stops at the
// x and not at the end. A minus sign passes, which the window positions need left of or above the
// primary monitor; where a negative value makes no sense, as for a pid or a time, the caller tests
// for it. out may be overwritten even when the result is false.
bool ParseNumber(const std::string& text, long& out) {
  // Needed because strtol on an empty text stops at its end at once, and that would pass the test
  // below as a valid 0.
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtol(text.c_str(), &end, 10);
  return *end == 0;
}

// The window procedure of block-logoff's window: it refuses the session end.
LRESULT CALLBACK RefuseProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // FALSE is the answer that refuses; DefWindowProcW would answer TRUE and let the session end.
  if (message == WM_QUERYENDSESSION) return FALSE;
  return DefWindowProcW(window, message, wParam, lParam);
}

// Holds the refusing window for ms milliseconds on the calling thread. The thread has to keep
// pumping messages meanwhile, since the question about the session end reaches RefuseProc only
// while its thread handles messages.
int BlockLogoff(DWORD ms) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = RefuseProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"NimbrelCtlSessionGuard";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"nimbrelctl block-logoff",
                                WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, wc.hInstance, nullptr);
  if (!window) return Fail("cannot create the window");
  // Printed only once the window exists, so a script that waits for this line knows that a session
  // end will now be refused. The flush is needed because stdout is buffered when it goes to a pipe
  // or file, and the line would otherwise stay back until the exit.
  std::printf("ready\n");
  std::fflush(stdout);
  const DWORD start = GetTickCount();
  for (;;) {
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it gives
    // 32.
    const DWORD spent = GetTickCount() - start;
    // Tested before the wait so that ms - spent can't go below zero and turn into a huge time.
    // With ms 0 the loop ends at once.
    if (spent >= ms) break;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - spent, QS_ALLINPUT);
    // The queue is emptied before the next wait. Messages sent from other processes, such as
    // WM_QUERYENDSESSION, are delivered inside PeekMessageW itself; the dispatch call serves the
    // posted ones.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  DestroyWindow(window);
  return 0;
}

// The list of the rules window that a LIST argument names: 0 exclude, 1 include, -1 neither.
int ListIndex(const std::string& name) {
  // The result indexes the lists, edits, add and remove arrays of TRulesWindow alike, and the
  // order matches the names that the rules command prints. Callers must turn -1 away before
  // indexing.
  if (name == "exclude") return 0;
  if (name == "include") return 1;
  return -1;
}

// Finds the rules window first and checks the arguments afterwards, so with the window closed even
// a wrongly written command waits out the timeout and reports the missing window. The branches
// return one by one, and what is left at the end is rule-remove; a new command name needs its
// branch before that.
int RulesCommand(DWORD pid, DWORD timeout, const std::string& command,
                 const std::vector<std::string>& rest) {
  driver::TRulesWindow rules;
  if (!driver::WaitUntil([&] { return driver::FindRulesWindow(pid, rules); }, timeout))
    return Fail("no rules window shown (open it with: menu r)");
  if (command == "rules") {
    const char* names[] = {"exclude", "include"};
    for (int i = 0; i < 2; ++i) {
      std::vector<std::string> texts;
      if (!driver::ReadListTexts(rules.lists[i], texts)) return Fail("cannot read the lists");
      for (const std::string& text : texts) std::printf("%s: %s\n", names[i], text.c_str());
    }
    // The line is printed even when there is no message, so a reader of the output can count on
    // it.
    const std::string message = driver::TitleOf(rules.message);
    std::printf("message: %s\n", message.empty() ? "(none)" : message.c_str());
    return 0;
  }
  if (command == "rules-move") {
    long v[4] = {};
    // The count is tested ahead of the index in the same condition, so rest is never read past its
    // end. All four numbers are parsed before the window moves.
    for (int k = 0; k < 4; ++k)
      if (rest.size() != 4 || !ParseNumber(rest[static_cast<size_t>(k)], v[k]))
        return Fail("usage: rules-move L T W H");
    // With SWP_NOZORDER the null insert-after handle is ignored, and SWP_NOACTIVATE leaves the
    // focus where it is: only the bounds change.
    return SetWindowPos(rules.window, nullptr, v[0], v[1], v[2], v[3],
                        SWP_NOZORDER | SWP_NOACTIVATE)
               ? 0
               : Fail("cannot move");
  }
  if (command == "rules-controls") {
    std::printf("%-14s %s %s\n", "window", driver::RectText(driver::RectOf(rules.window)).c_str(),
                driver::TitleOf(rules.window).c_str());
    // Walks the direct children from the top of the z-order down. Hidden ones are listed too,
    // marked as such.
    for (HWND child = GetWindow(rules.window, GW_CHILD); child;
         child = GetWindow(child, GW_HWNDNEXT)) {
      const RECT r = driver::RectOf(child);
      // Right and bottom are turned into width and height: a control from 100,50 to 300,90 prints
      // as 100 50 200 40.
      std::printf("%-14s %ld %ld %ld %ld%s %s\n", driver::ClassOf(child).c_str(), r.left, r.top,
                  r.right - r.left, r.bottom - r.top, IsWindowVisible(child) ? "" : " (hidden)",
                  driver::TitleOf(child).c_str());
    }
    return 0;
  }
  if (command == "rules-close") {
    // The key goes to the exclude list, a control inside the window, and not to the window itself.
    driver::PressKey(rules.lists[0], VK_ESCAPE);
    return driver::WaitUntil([&] { return !IsWindowVisible(rules.window); }, timeout)
               ? 0
               : Fail("the rules window stayed open");
  }
  // Worked out before the command is known; -1 stands for a missing as well as an unknown list
  // name, and both commands below refuse it.
  const int list = rest.empty() ? -1 : ListIndex(rest[0]);
  if (command == "rule-add") {
    if (rest.size() != 2 || list < 0) return Fail("usage: rule-add exclude|include TEXT");
    // The text has to be in the box before the button is pressed. Status 0 says that the press was
    // made, not that the entry was accepted; the rules command shows the lists and the message
    // afterwards.
    if (!driver::SetEditText(rules.edits[list], rest[1])) return Fail("cannot type the text");
    driver::PressButton(rules.add[list]);
    return 0;
  }
  if (rest.size() < 3 || list < 0 || (rest[1] != "button" && rest[1] != "key"))
    return Fail("usage: rule-remove exclude|include button|key TEXT...");
  // Everything after the second argument is an entry: "exclude key a b" selects a and b in the
  // exclude list.
  const std::vector<std::string> texts(rest.begin() + 2, rest.end());
  // The key or button acts on the selection, so it must be made first; if that fails, nothing is
  // pressed.
  if (!driver::SelectRowsByText(rules.lists[list], texts)) return Fail("no such entry");
  if (rest[1] == "key")
    driver::PressKey(rules.lists[list], VK_DELETE);
  else
    driver::PressButton(rules.remove[list]);
  return 0;
}

}  // namespace

int main() {
  // Captions come in UTF-8 from the wide command line (argv would lose what the code page lacks).
  std::vector<std::string> args = CommandLineArguments();
  if (!args.empty()) args.erase(args.begin());
  // 0 means not given, so --pid 0 also leads to the search by icon window below.
  DWORD pid = 0;
  DWORD timeout = 5000;
  size_t i = 0;
  // Options count only ahead of the command: the loop stops at the first argument without a
  // leading "--", and whatever follows the command goes to it unchanged.
  for (; i < args.size() && args[i].compare(0, 2, "--") == 0; ++i) {
    long value = 0;
    if (args[i] == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (args[i] == "--utf8") {
      // Titles are UTF-8 whatever the option says.
    } else if ((args[i] == "--pid" || args[i] == "--timeout") && i + 1 < args.size() &&
               ParseNumber(args[i + 1], value) && value >= 0) {
      (args[i] == "--pid" ? pid : timeout) = static_cast<DWORD>(value);
      // Steps over the option's value; the loop's own step then reaches the next argument. For
      // --pid 42 show, i goes from 0 to 1 here and then to 2, the command.
      ++i;
    } else {
      // Also reached when --pid or --timeout has no value, or one that is negative or not a
      // number.
      std::fprintf(stderr, "nimbrelctl: bad option %s (see --help)\n", args[i].c_str());
      return 2;
    }
  }
  if (i >= args.size()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string command = args[i];
  const std::vector<std::string> rest(args.begin() + static_cast<long>(i) + 1, args.end());

  // From here to the desktop command no target process is needed, so these work with no Nimbrel
  // running and ignore --pid and --timeout.
  if (command == "block-logoff") {
    long ms = 0;
    if (rest.size() != 1 || !ParseNumber(rest[0], ms) || ms < 0)
      return Fail("usage: block-logoff MS");
    return BlockLogoff(static_cast<DWORD>(ms));
  }
  if (command == "idle") {
    long ms = 0;
    if (rest.size() != 1 || !ParseNumber(rest[0], ms) || ms < 0) return Fail("usage: idle MS");
    Sleep(static_cast<DWORD>(ms));
    return 0;
  }
  if (command == "hold-desktop") {
    if (rest.size() != 1) return Fail("usage: hold-desktop FILE");
    // Asking for the desktop window starts the desktop when it is not up, with this process's
    // standard streams; a process on the desktop keeps it up.
    if (!GetDesktopWindow()) return Fail("no desktop window");
    // The file is the signal that the desktop is up, so it must come after the call above. An
    // existing file is emptied.
    HANDLE ready = CreateFileW(Widen(rest[0]).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready == INVALID_HANDLE_VALUE) return Fail("cannot create the file");
    // Closed before the endless sleep: the file was opened without sharing, and an open handle
    // would keep others from opening it as long as this process lives.
    CloseHandle(ready);
    Sleep(INFINITE);
    return 0;
  }
  if (command == "windows") {
    for (const driver::TBrowserWindow& w : driver::BrowserWindows()) {
      std::printf("%-10s %s %-13s %s%s\n", w.Suppressed() ? "suppressed" : "normal",
                  w.className.c_str(), driver::RectText(w.rect).c_str(),
                  w.visible ? "" : "(hidden) ", w.title.c_str());
    }
    return 0;
  }

  if (command == "desktop") {
    for (HWND w : driver::TopLevelWindows()) {
      if (!IsWindowVisible(w)) continue;
      std::printf("%-24s pid=%-5lu %-13s %s\n", driver::ClassOf(w).c_str(),
                  static_cast<unsigned long>(driver::ProcessOf(w)),
                  driver::RectText(driver::RectOf(w)).c_str(), driver::TitleOf(w).c_str());
    }
    return 0;
  }

  // Every other command drives one Nimbrel process.
  if (pid == 0) {
    HWND icon = nullptr;
    // The lambda keeps the handle it finds, so icon itself tells whether the wait succeeded.
    driver::WaitUntil([&] { return (icon = driver::IconWindow()) != nullptr; }, timeout);
    if (!icon) return Fail("no running Nimbrel");
    pid = driver::ProcessOf(icon);
  }
  // Attached before any command asks the program to end, so that the waits for its exit below
  // already have their process.
  driver::TProcess process;
  if (!process.Attach(pid)) return Fail("cannot open the process");

  if (command == "pid") {
    std::printf("%lu\n", static_cast<unsigned long>(pid));
    return 0;
  }
  if (command == "show")
    return driver::ShowMainWindow(pid, timeout) ? 0 : Fail("the main window did not show");
  if (command == "menu") {
    // KEY must be one byte long, since only rest[0][0] is passed on; a letter outside ASCII takes
    // several bytes in UTF-8 and is refused.
    if (rest.size() != 1 || rest[0].size() != 1) return Fail("usage: menu KEY");
    return driver::ChooseMenuItem(pid, rest[0][0], timeout)
               ? 0
               : Fail("the menu did not show or close");
  }
  if (command == "exit-via-menu")
    return driver::ExitViaMenu(process, timeout) ? 0 : Fail("the program did not end");
  if (command == "wait-exit")
    return process.WaitExit(timeout) ? 0 : Fail("the program did not end");
  if (command == "close") {
    // With no window to post to, the program would get no request, so this fails at once instead
    // of waiting out the timeout.
    if (driver::PostCloseRequest(pid) == 0) return Fail("no window to close");
    return process.WaitExit(timeout) ? 0 : Fail("the program did not end");
  }
  if (command == "end-session") {
    if (rest.size() > 1 || (rest.size() == 1 && rest[0] != "closeapp" && rest[0] != "logoff"))
      return Fail("usage: end-session [closeapp|logoff]");
    // The check above leaves only three cases: no argument and closeapp give ENDSESSION_CLOSEAPP,
    // logoff gives the other. The empty test must come first, as it guards rest[0].
    const LPARAM reason =
        rest.empty() || rest[0] == "closeapp" ? ENDSESSION_CLOSEAPP : ENDSESSION_LOGOFF;
    if (!driver::SendSessionEnd(pid, reason, timeout)) return Fail("the session end was refused");
    return process.WaitExit(timeout) ? 0 : Fail("the program did not end");
  }

  if (command == "rules" || command == "rule-add" || command == "rule-remove" ||
      command == "rules-close" || command == "rules-move" || command == "rules-controls")
    return RulesCommand(pid, timeout, command, rest);

  // Looked up once without waiting, unlike the rules window. Everything below depends on it, so a
  // script should first make sure that the window exists.
  HWND main = driver::MainWindow(pid);
  if (!main) return Fail("no main window");
  if (command == "rows") {
    std::vector<driver::TRow> rows;
    if (!driver::ReadRows(driver::ListViewOf(main), rows)) return Fail("cannot read the list");
    // The pictures' key, as the Readme gives it.
    const char* const kPictures[] = {"pop-up pushed away", "ordinary window", "pop-up let through",
                                     "ordinary window pushed away", "loading"};
    // The printed index starts at 0 and is the ROW that the check command takes.
    for (size_t r = 0; r < rows.size(); ++r) {
      const int image = rows[r].image;
      // A checked row 2 with picture 0 starts "2 [x] picture=0 (pop-up pushed away)". A number
      // outside the table prints as "none" next to the raw value; the bound 5 is the table's
      // length and must grow with it.
      std::printf("%zu [%c] picture=%d (%s) %s\n", r, rows[r].checked ? 'x' : ' ', image,
                  image >= 0 && image < 5 ? kPictures[image] : "none", rows[r].text.c_str());
    }
    return 0;
  }
  if (command == "check") {
    long row = 0;
    if (rest.size() != 2 || !ParseNumber(rest[0], row) || (rest[1] != "on" && rest[1] != "off")) {
      return Fail("usage: check ROW on|off");
    }
    return driver::SetRowChecked(driver::ListViewOf(main), static_cast<int>(row), rest[1] == "on")
               ? 0
               : Fail("cannot set the check box");
  }
  if (command == "move") {
    long v[4] = {};
    if (rest.size() != 4) return Fail("usage: move L T W H");
    for (int k = 0; k < 4; ++k) {
      if (!ParseNumber(rest[static_cast<size_t>(k)], v[k])) return Fail("usage: move L T W H");
    }
    return SetWindowPos(main, nullptr, v[0], v[1], v[2], v[3], SWP_NOZORDER | SWP_NOACTIVATE)
               ? 0
               : Fail("cannot move");
  }
  if (command == "bounds") {
    const RECT r = driver::RectOf(main);
    // The first four numbers have the order and meaning that move takes, so a script can save them
    // and put the window back later.
    std::printf("%ld %ld %ld %ld %d\n", r.left, r.top, r.right - r.left, r.bottom - r.top,
                IsWindowVisible(main) ? 1 : 0);
    return 0;
  }
  if (command == "answer-box") {
    driver::TMessageBox box;
    if (!driver::WaitForMessageBox(pid, timeout, box)) return Fail("no message box");
    std::printf("%s: %s\n", box.caption.c_str(), box.text.c_str());
    driver::PressOk(box.window);
    return 0;
  }
  // An unknown name is noticed only here, after the process and its main window were found;
  // without them, their errors are reported instead.
  std::fprintf(stderr, "nimbrelctl: unknown command %s (see --help)\n", command.c_str());
  return 2;
}
