/*
 * Turns the command line and the text of window layouts into Options. ParseCommandLine gathers
 * layouts from --window and --script in the order given, then hands each to ParseWindowSpec, which
 * splits it into fields and decodes their values. Escapes survive the splitting and are resolved
 * per value, by PlainValue for ordinary fields and by ExpandTitle for titles. Both parsers fill a
 * local object and move it to the caller's at the end, so on failure the caller gets an error text
 * and its object is unchanged. The class lists here are also what the browser registers and
 * creates its child windows from.
 */
#include "Script.h"

#include <windows.h>

#include <algorithm>
#include <charconv>
#include <set>
#include "ui/Text.h"

const char* const kIeSuffix = " - Microsoft Internet Explorer";
const char* const kOfflineSuffix = " - Microsoft Internet Explorer - [オフライン作業]";

// Describes the keys that ParseWindowSpec accepts and their defaults, so a key added or changed
// there needs its line here.
const char* const kUsage =
    "demobrowser - opens browser-like windows for demonstrations and tests\n"
    "\n"
    "usage: demobrowser [options] --window LAYOUT [--window LAYOUT ...]\n"
    "       demobrowser [options] --script FILE\n"
    "       demobrowser --signal report|exit [--name NAME]\n"
    "       demobrowser --self-check\n"
    "\n"
    "A LAYOUT is a comma-separated list of key=value fields:\n"
    "  name=ID          name of the window in the report (default w1, w2, ... by position)\n"
    "  kind=ordinary    a browser window with a visible toolbar host child (default)\n"
    "  kind=popup       an advertisement pop-up: no toolbar host, a loud banner\n"
    "  kind=rebar       a browser window that hosts its rebar (\"ReBarWindow32\") directly in\n"
    "                   the frame, without a WorkerW around it\n"
    "  kind=explorer    today's File Explorer: a CabinetWClass whose address and command bar\n"
    "                   is a Microsoft.UI.Content.DesktopChildSiteBridge, beside a\n"
    "                   ShellTabWindowClass tab and an InputSiteWindowClass (no WorkerW)\n"
    "  class=NAME       window class: IEFrame (default), CabinetWClass, or any other name\n"
    "  toolbar=shown|hidden|none   override the toolbar host (hidden: the child exists, not shown)\n"
    "  host=CLASS       class of the toolbar host child: WorkerW (default), WorkerA,\n"
    "                   ReBarWindow32 or Microsoft.UI.Content.DesktopChildSiteBridge\n"
    "  title=TEXT       the title the window opens with\n"
    "  then=MS:TEXT     MS milliseconds after opening, the title becomes TEXT (repeatable)\n"
    "  at=MS            open the window MS milliseconds after start (default 0)\n"
    "  close=MS         the window closes itself MS milliseconds after opening\n"
    "  slowtext=N:MS    the N-th title write from another program takes MS ms (1 the first)\n"
    "  max=1            open maximized\n"
    "  visible=0        create the window without showing it\n"
    "  x=,y=,w=,h=      the window's normal rectangle (pixels)\n"
    "  comeback=MS      MS ms after another program moves or sizes the window, the page puts it\n"
    "                   back where it had it (moveTo, resizeTo), every time\n"
    "  keepsize=N       the first N times another program sizes the window, the page puts its\n"
    "                   size back at once, where the window is now\n"
    "  busymove=X:Y:W:H halfway through --hang, the page moves the window there\n"
    "  restorestall=MS  taken out of the maximized state by another program, the browser is\n"
    "                   busy for MS ms right after, before it takes anything else\n"
    "In TEXT, {ie} stands for \" - Microsoft Internet Explorer\" and {offline} for the suffix the\n"
    "browser shows when working offline (the same, then \" - [\" Japanese 'offline work' \"]\");\n"
    "write \\, for a comma, \\{ for a brace "
    "and \\\\ for a backslash. Text on the command line is in the ANSI code page.\n"
    "A script FILE holds one LAYOUT per line ('#' starts a comment line); UTF-8 is accepted.\n"
    "\n"
    "options:\n"
    "  --report FILE    write a report of every window (FILE '-' is standard output): at exit,\n"
    "                   after --report-after, and when signalled; a file is replaced each time\n"
    "  --report-utf8    accepted for older scripts: the report is always in UTF-8\n"
    "  --report-after MS   write the report MS milliseconds after start (repeatable)\n"
    "  --exit-after MS  close every window and exit MS milliseconds after start\n"
    "  --hang AT:MS     stop answering messages at AT for MS milliseconds\n"
    "  --name NAME      name of this instance, for --signal (default demobrowser)\n"
    "  --signal report|exit   make the running instance NAME write its report, or exit\n"
    "  --self-check     start this program as a browser with a built-in script and check its\n"
    "                   windows from outside; prints 'N passed, M failed'\n"
    "\n"
    "Report lines, one per window in script order (the title is last and runs to the end):\n"
    "  name=ID class=C state=open hwnd=0x... visible=1 maximized=0 iconic=0 z=0\n"
    "        rect=L,T,R,B toolbar=visible|hidden|none title=TEXT\n"
    "  name=ID class=C state=pending|closed\n"
    "z is the rank among this program's open windows, 0 topmost.\n"
    "The program ends when its last window has closed (SC_CLOSE closes a window).\n"
    "\n"
    "example:\n"
    "  demobrowser --report out.txt \\\n"
    "    --window 'name=home,title=http://home.example/,then=800:Home{ie},max=1' \\\n"
    "    --window 'name=ad,kind=popup,title=http://ads.example/,then=800:Big sale{ie},w=300,h=250'\n";

namespace {

// Splits at commas that are not escaped; escapes stay in place for the value's own decoding.
std::vector<std::string> SplitFields(const std::string& layout) {
  // Starts with one empty field, so back() is valid from the first character on. An empty layout
  // gives that one field, which ParseWindowSpec skips.
  std::vector<std::string> fields(1);
  for (size_t i = 0; i < layout.size(); ++i) {
    char c = layout[i];
    // Both characters are copied together so that an escaped comma does not split:
    // title=a\,b,max=1 gives title=a\,b and max=1. A lone backslash at the very end is kept as it
    // is.
    if (c == '\\' && i + 1 < layout.size()) {
      fields.back() += c;
      fields.back() += layout[++i];
    } else if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

bool ParseUnsigned(const std::string& text, unsigned& out) {
  if (text.empty()) return false;
  // The whole text has to be the number: 10ms, -1, a leading blank and a value too large for the
  // type are refused. After a refusal out may already hold the leading digits, 10 in the first
  // case.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// A field that may be left out: set only when the value is a number.
bool ParseUnsigned(const std::string& text, std::optional<unsigned>& out) {
  // Parsed into a local first, so a refused text such as 10ms leaves the optional as it was.
  unsigned value = 0;
  if (!ParseUnsigned(text, value)) return false;
  out = value;
  return true;
}

bool ParseInt(const std::string& text, int& out) {
  if (text.empty()) return false;
  // As for unsigned values, but a minus sign is accepted, which coordinates left of or above the
  // primary screen need.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

bool ParseFlag(const std::string& text, bool& out) {
  // Exactly 1 or 0; other spellings such as yes or 01 are refused, and out then keeps its value.
  if (text == "1")
    out = true;
  else if (text == "0")
    out = false;
  else
    return false;
  return true;
}

// The value of a field other than a title: escapes resolved, no tokens.
std::string PlainValue(const std::string& raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    // Skips the backslash and takes the next character as it stands, so a doubled backslash
    // becomes one. A single backslash at the end has nothing to escape and stays.
    if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
    out += raw[i];
  }
  return out;
}

}  // namespace

// RegisterClasses registers these names with the toolbar's window procedure, and host= accepts no
// others, so a host child has a class to be created from.
const char* const kToolbarHostClasses[] = {"WorkerW", "WorkerA", "ReBarWindow32",
                                           "Microsoft.UI.Content.DesktopChildSiteBridge"};
// The order counts: Open uses the first name for the tab that fills the client area and the second
// for the 1x1 input site.
const char* const kExplorerChildClasses[] = {"ShellTabWindowClass", "InputSiteWindowClass"};

bool IsToolbarHostClass(const std::string& name) {
  // An exact comparison that heeds case: workerw is not accepted.
  for (const char* host : kToolbarHostClasses)
    if (name == host) return true;
  return false;
}

std::string ExpandTitle(const std::string& raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    // Escapes are tested before the tokens, so \{ie} comes out as the plain text {ie} and not as
    // the suffix.
    if (c == '\\' && i + 1 < raw.size()) {
      out += raw[++i];
    } else if (raw.compare(i, 4, "{ie}") == 0) {
      out += kIeSuffix;
      // Three here and one from the loop step over the four characters of the token; the longer
      // token below needs eight and one.
      i += 3;
    } else if (raw.compare(i, 9, "{offline}") == 0) {
      out += kOfflineSuffix;
      i += 8;
    } else {
      out += c;
    }
  }
  return out;
}

bool ParseWindowSpec(const std::string& layout, int index, WindowSpec& out, std::string& error) {
  WindowSpec w;
  // The default name follows the position, counted from 1 by the caller; a name= field replaces
  // it.
  w.name = std::string("w").append(std::to_string(index));
  // Remembers whether toolbar= was given at all. The default depends on kind=, which may come
  // later in the layout, so it is settled after the loop.
  std::optional<ToolbarMode> toolbar;
  for (const std::string& field : SplitFields(layout)) {
    // Lets doubled or trailing commas pass.
    if (field.empty()) continue;
    // The first equals sign divides key and value, so a title may contain more of them: title=a=b
    // has the value a=b.
    size_t eq = field.find('=');
    if (eq == std::string::npos) {
      error = "field without '=': " + field;
      return false;
    }
    const std::string key = field.substr(0, eq);
    const std::string raw = field.substr(eq + 1);
    const std::string value = PlainValue(raw);
    bool ok = true;
    if (key == "name") {
      ok = !value.empty();
      w.name = value;
    } else if (key == "kind") {
      ok = value == "ordinary" || value == "popup" || value == "rebar" || value == "explorer";
      w.popup = value == "popup";
      w.explorer = value == "explorer";
      if (value == "rebar") w.hostClass = "ReBarWindow32";
      // The kind sets the class and the host on the spot, and fields apply from left to right.
      // kind=explorer,class=Foo ends with class Foo, while class=Foo,kind=explorer ends with
      // CabinetWClass.
      if (w.explorer) {
        w.className = "CabinetWClass";
        w.hostClass = "Microsoft.UI.Content.DesktopChildSiteBridge";
      }
    } else if (key == "class") {
      ok = !value.empty();
      w.className = value;
    } else if (key == "toolbar") {
      if (value == "shown")
        toolbar = ToolbarMode::Shown;
      else if (value == "hidden")
        toolbar = ToolbarMode::Hidden;
      else if (value == "none")
        toolbar = ToolbarMode::None;
      else
        ok = false;
    } else if (key == "host") {
      ok = IsToolbarHostClass(value);
      w.hostClass = value;
    } else if (key == "title") {
      // Takes the raw text, because PlainValue would already have dropped the backslash that
      // protects a brace from being read as a token.
      w.title = ExpandTitle(raw);
    } else if (key == "then") {
      size_t colon = raw.find(':');
      TitleChange change;
      ok = colon != std::string::npos && ParseUnsigned(raw.substr(0, colon), change.ms);
      if (ok) {
        change.title = ExpandTitle(raw.substr(colon + 1));
        w.changes.push_back(change);
      }
    } else if (key == "slowtext") {
      const size_t colon = value.find(':');
      // The tests run from left to right, so the text is cut at the colon after one was found. The
      // count must be at least 1, as FrameProc counts outside writes from 1.
      ok = colon != std::string::npos && ParseUnsigned(value.substr(0, colon), w.slowWrite) &&
           w.slowWrite > 0 && ParseUnsigned(value.substr(colon + 1), w.slowWriteMs);
    } else if (key == "comeback") {
      ok = ParseUnsigned(value, w.comebackMs);
    } else if (key == "keepsize") {
      ok = ParseUnsigned(value, w.keepSize);
    } else if (key == "restorestall") {
      ok = ParseUnsigned(value, w.restoreStallMs);
    } else if (key == "busymove") {
      int n[4] = {};
      size_t at = 0;
      // The first three numbers end at a colon and the fourth takes the rest, so a fifth part
      // makes the fourth unreadable and the field is refused.
      for (int i = 0; ok && i < 4; ++i) {
        const size_t colon = i < 3 ? value.find(':', at) : value.size();
        ok = colon != std::string::npos && ParseInt(value.substr(at, colon - at), n[i]);
        at = colon + 1;
      }
      ok = ok && n[2] > 0 && n[3] > 0;
      // Width and height become right and bottom edges: 10:20:300:200 gives the rectangle 10, 20,
      // 310, 220. After a bad value the rectangle is meaningless, but w is then dropped below.
      w.busyMove = RECT{n[0], n[1], n[0] + n[2], n[1] + n[3]};
    } else if (key == "at") {
      ok = ParseUnsigned(value, w.openAt);
    } else if (key == "close") {
      // Stays unset without the field, which is how Tick knows that a window does not close by
      // itself; close=0 is a real value and closes it at once.
      ok = ParseUnsigned(value, w.closeAfter);
    } else if (key == "max") {
      ok = ParseFlag(value, w.maximized);
    } else if (key == "visible") {
      ok = ParseFlag(value, w.visible);
    } else if (key == "x" || key == "y" || key == "w" || key == "h") {
      int n = 0;
      ok = ParseInt(value, n);
      // A position may be zero or negative, a size may not.
      if (key == "w" || key == "h") ok = ok && n > 0;
      (key == "x" ? w.x : key == "y" ? w.y : key == "w" ? w.w : w.h) = n;
    } else {
      // A misspelt key stops the parse with an error and is not passed over.
      error = "unknown field '" + key + "'";
      return false;
    }
    // The single exit for bad values of known keys. The message quotes the raw text, with its
    // escapes, as the user typed it.
    if (!ok) {
      error = "bad value for '" + key + "': " + raw;
      return false;
    }
  }
  // An explicit toolbar= wins over the kind, so kind=popup,toolbar=shown gives a pop-up with a
  // toolbar.
  w.toolbar = toolbar.value_or(w.popup ? ToolbarMode::None : ToolbarMode::Shown);
  // Tick works through the changes with one index and needs them by time. The sort is stable, so
  // of two changes at 500 ms the one written last is applied last and its title stays.
  std::stable_sort(w.changes.begin(), w.changes.end(),
                   [](const TitleChange& a, const TitleChange& b) { return a.ms < b.ms; });
  out = std::move(w);
  return true;
}

std::vector<std::string> ScriptLines(const std::string& fileText) {
  std::string text = fileText;
  // A UTF-8 byte order mark would otherwise become part of the first key and make it unknown.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  std::vector<std::string> lines;
  size_t start = 0;
  // The loop may run once more with start at the end of the text, which yields an empty line that
  // is skipped. A last line without a newline ends at the text's size and is kept.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // Removes the carriage return of Windows line ends along with trailing blanks, so a title at
    // the end of a line cannot end in a blank.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    // A # starts a comment as the first character after the indentation; further right it belongs
    // to the value.
    if (first != std::string::npos && line[first] != '#') lines.push_back(line.substr(first));
    start = end + 1;
  }
  return lines;
}

bool ParseCommandLine(const std::vector<std::string>& args, Options& out, std::string& error) {
  Options o;
  std::vector<std::string> layouts;
  // Moves the caller's index onto the value, so the main loop goes on behind it. The next argument
  // is taken whatever it looks like, even when it starts with dashes.
  auto next = [&](size_t& i, std::string& value) {
    if (i + 1 >= args.size()) {
      error = args[i] + " needs a value";
      return false;
    }
    value = args[++i];
    return true;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string v;
    if (a == "--help" || a == "-h" || a == "/?") {
      // Parsing goes on after this, so a mistake in a later argument is still reported as an
      // error.
      o.help = true;
    } else if (a == "--self-check") {
      o.selfCheck = true;
    } else if (a == "--report-utf8") {
      // The report is UTF-8 whatever the option says.
    } else if (a == "--window") {
      if (!next(i, v)) return false;
      layouts.push_back(v);
    } else if (a == "--script") {
      if (!next(i, v)) return false;
      HANDLE file = CreateFileW(Widen(v).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
      if (file == INVALID_HANDLE_VALUE) {
        error = "cannot open the script " + v;
        return false;
      }
      std::string text;
      char buffer[4096];
      DWORD got = 0;
      // ReadFile succeeds with 0 bytes at the end of the file, so the count has to be tested as
      // well.
      while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
      CloseHandle(file);
      // Script lines join the same list as --window layouts and share their numbering: one
      // --window followed by a script of two lines gives the default names w1, w2 and w3.
      for (std::string& line : ScriptLines(text)) layouts.push_back(std::move(line));
    } else if (a == "--report") {
      if (!next(i, o.reportFile)) return false;
    } else if (a == "--report-after" || a == "--exit-after") {
      unsigned ms = 0;
      if (!next(i, v)) return false;
      if (!ParseUnsigned(v, ms)) {
        error = "bad milliseconds for " + a + ": " + v;
        return false;
      }
      // A repeated --exit-after replaces the earlier time, while each --report-after adds one more
      // report.
      if (a == "--exit-after")
        o.exitAfter = ms;
      else
        o.reportAfter.push_back(ms);
    } else if (a == "--hang") {
      if (!next(i, v)) return false;
      size_t colon = v.find(':');
      unsigned at = 0;
      if (colon == std::string::npos || !ParseUnsigned(v.substr(0, colon), at) ||
          !ParseUnsigned(v.substr(colon + 1), o.hangFor)) {
        error = "--hang wants AT:MS, got " + v;
        return false;
      }
      // Set after both numbers have been read; its presence is what makes Tick hang at all.
      o.hangAt = at;
    } else if (a == "--name") {
      if (!next(i, o.instanceName)) return false;
    } else if (a == "--signal") {
      if (!next(i, o.signal)) return false;
      // Checked here so that a misspelt signal is refused with a message during parsing.
      if (o.signal != "report" && o.signal != "exit") {
        error = "--signal wants report or exit, got " + o.signal;
        return false;
      }
    } else {
      error = "unknown argument: " + a;
      return false;
    }
  }
  // The name tells the report's lines apart, so it must be unique. Default names take part too: a
  // first window with name=w2 collides with an unnamed second one.
  std::set<std::string> names;
  for (size_t k = 0; k < layouts.size(); ++k) {
    WindowSpec w;
    if (!ParseWindowSpec(layouts[k], static_cast<int>(k + 1), w, error)) {
      // Puts the position in front of the parser's message, as in: window 2: unknown field 'foo'.
      error = "window " + std::to_string(k + 1) + ": " + error;
      return false;
    }
    if (!names.insert(w.name).second) {
      error = "two windows named " + w.name;
      return false;
    }
    o.windows.push_back(std::move(w));
  }
  out = std::move(o);
  return true;
}
