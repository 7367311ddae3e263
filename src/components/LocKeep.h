#pragma once
// TLocationKeeper: a non-visual component that a form places on itself so that the form reopens
// where the user left it. At the end of loading it reads the form's last bounds (and, as
// configured, its maximized state and the process's current directory) from a section of an INI
// file or of a registry key and applies them; when the form's window is destroyed it writes them
// back. It watches that destruction by putting its own window procedure in front of the form's.
// Bounds are applied as read; a window whose bounds then lie on no monitor is brought onto one
// when it is shown.
#include <windows.h>
#include <functional>
#include <memory>
#include <string>
#include "ui/Component.h"

class TCustomIniFile;
class TForm;

enum class TKeepPlace : unsigned char { kpRegistry = 0, kpIniFile = 1 };

// What is kept, as a bit set.
using TKeepStyle = unsigned char;
constexpr TKeepStyle ksBounds = 1 << 0, ksMaximize = 1 << 1, ksCurrentDir = 1 << 2;

class TLocationKeeper : public TComponent {
public:
  // The owner must be a form (EInvalidCast otherwise). Outside design mode this makes the form
  // create its window now and replaces that window's procedure. A keeper without an owner has no
  // form to watch: it only holds its property values.
  explicit TLocationKeeper(TComponent* owner);
  ~TLocationKeeper() override;

  // LoadLocation while Enabled, then the process's start-up show command while CheckCmdShow.
  void Loaded() override;

  // Reads the section and applies it to the form.
  void LoadLocation();
  // Erases the section and writes the form's current state.
  void SaveLocation();

  bool CheckCmdShow() const { return checkCmdShow_; }
  void SetCheckCmdShow(bool value) { checkCmdShow_ = value; }
  // The four names ignore an empty assignment, so they are never empty.
  const std::string& FileName() const { return fileName_; }
  void SetFileName(const std::string& value);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value) { enabled_ = value; }
  TKeepPlace KeepPlace() const { return keepPlace_; }
  void SetKeepPlace(TKeepPlace value) { keepPlace_ = value; }
  TKeepStyle KeepStyle() const { return keepStyle_; }
  void SetKeepStyle(TKeepStyle value) { keepStyle_ = value; }
  const std::string& ProductName() const { return productName_; }
  void SetProductName(const std::string& value);
  const std::string& ProviderName() const { return providerName_; }
  void SetProviderName(const std::string& value);
  const std::string& SectionName() const { return sectionName_; }
  void SetSectionName(const std::string& value);

  // A store shared with others (not owned; null: none), used for every load and save instead of
  // the one that KeepPlace and the names would open. Writes made inside an update of the shared
  // store reach it with the others at the end of that update.
  TCustomIniFile* Store() const { return store_; }
  void SetStore(TCustomIniFile* store) { store_ = store; }

  TForm* OwnerForm() const { return ownerForm_; }
  // The procedure the form's window had before the keeper replaced it.
  WNDPROC PrevWndProc() const { return prevWndProc_; }

  // The window property, on the form's own window, that binds it to its keeper.
  static constexpr wchar_t kWindowProperty[] = L"NimbrelLocationKeeper";

private:
  static LRESULT CALLBACK StubWndProc(HWND window, UINT message, WPARAM wParam,
                                      LPARAM lParam) noexcept;
  LRESULT FormWndProc(UINT message, WPARAM wParam, LPARAM lParam) noexcept;
  // As the form's window is being shown: bounds that lie on no monitor (kept from a monitor that
  // is gone, or written by hand) are moved onto the nearest monitor's work area, as Windows does
  // for a restored placement. Bounds on a monitor, even in part, stay as they are.
  static void KeepOnMonitor(HWND window, WINDOWPOS& pos);
  std::unique_ptr<TCustomIniFile> OpenStore() const;
  std::string IniFilePath() const;
  // The form's window: the watched one (also while it is being destroyed), else the form's.
  HWND FormWindow() const;

  TForm* ownerForm_ = nullptr;
  TCustomIniFile* store_ = nullptr;
  // The form's window this keeper is linked into, from creation until the window is gone. The
  // window's property leads StubWndProc to the keeper linked in last.
  HWND window_ = nullptr;
  WNDPROC prevWndProc_ = nullptr;
  // The keeper linked in before this one on the same window: its procedure is the same stub, so
  // this one hands messages to it directly instead of through the window (which would lead back
  // here). Null when the previous procedure is another one.
  TLocationKeeper* below_ = nullptr;
  bool checkCmdShow_ = true;
  std::string fileName_ = "Velmor.ini";
  bool enabled_ = true;
  TKeepPlace keepPlace_ = TKeepPlace::kpRegistry;
  TKeepStyle keepStyle_ = ksBounds | ksMaximize | ksCurrentDir;
  std::string productName_ = "Velmor";
  std::string providerName_ = "Velmor Program Settings";
  std::string sectionName_ = "Locations";
};

// The show command the process was started with (STARTUPINFO's wShowWindow when its dwFlags hold
// STARTF_USESHOWWINDOW, else SW_SHOWDEFAULT). Replaceable by tests.
std::function<int()>& StartupShowCommand();
