// demobrowser: a stand-in for the browsers Nimbrel watches. It opens windows of the classes
// "IEFrame" and "CabinetWClass" as a script on its command line says -- ordinary windows with a
// visible "WorkerW" toolbar host, advertisement pop-ups without one, titles that show the address
// first and the page title later -- and reports what became of them. See kUsage (--help) for the
// script syntax. It links nothing of Nimbrel's: to Nimbrel it is a foreign program.
#include "DemoBrowser.h"
#include "Script.h"
#include "SelfCheck.h"

#include <cstdio>
#include <string>
#include <vector>
#include "ui/Text.h"

namespace {

int SendSignal(const std::string& instance, const std::string& signal) {
  HWND control = FindWindowW(Widen(kControlClass).c_str(), Widen(instance).c_str());
  if (!control) {
    std::fprintf(stderr, "demobrowser: no running instance named %s\n", instance.c_str());
    return 1;
  }
  DWORD_PTR result = 0;
  const UINT msg = signal == "report" ? kMsgReport : kMsgExit;
  if (!SendMessageTimeoutW(control, msg, 0, 0, SMTO_NORMAL, 10000, &result) || result != 1) {
    std::fprintf(stderr, "demobrowser: instance %s did not carry out '%s'\n", instance.c_str(),
                 signal.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main() {
  // Titles come in UTF-8 from the wide command line (argv would lose what the code page lacks).
  std::vector<std::string> args = CommandLineArguments();
  if (!args.empty()) args.erase(args.begin());
  Options options;
  std::string error;
  if (!ParseCommandLine(args, options, error)) {
    std::fprintf(stderr, "demobrowser: %s (see --help)\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (options.selfCheck) return RunSelfCheck();
  if (!options.signal.empty()) return SendSignal(options.instanceName, options.signal);
  if (options.windows.empty()) {
    std::fprintf(stderr, "demobrowser: no windows to open (see --help)\n");
    return 2;
  }
  TDemoBrowser browser(std::move(options));
  return browser.Run();
}
