/*
 * Exercises TLocationKeeper on real windows, against a real INI file and the real registry. A test
 * prepares stored values, builds a TKeptForm whose keeper is configured before loading finishes,
 * checks the form, destroys it so that the keeper saves, and then reads the store directly. The
 * two fixtures give each test a store of its own and remove it afterwards. The current directory,
 * the application's error handler and the start-up show command belong to the whole process, so
 * tests that change them must put them back and cannot run side by side in one process.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "components/LocKeep.h"
#include "ui/Application.h"
#include "ui/Exceptions.h"
#include "ui/Form.h"
#include "ui/Handles.h"
#include "ui/Paths.h"
#include "ui/Text.h"
#include "support/Support.h"

namespace {

// Errors that reach the application's error box, in place of the box.
struct TErrors {
  std::vector<std::string> messages;
  // The handler holds this object's address, so it must be removed before the object goes; the
  // destructor does that.
  TErrors() {
    Application().OnException = [this](const std::string& text) { messages.push_back(text); };
  }
  // Leaves no handler rather than the earlier one, so two of these must not be nested.
  ~TErrors() { Application().OnException = nullptr; }
};

// Replaces the start-up show command for one test.
struct TShowCommand {
  // Member initializers run before the constructor's body, so this copies the function that was in
  // place before the replacement.
  std::function<int()> saved = StartupShowCommand();
  explicit TShowCommand(int value) {
    StartupShowCommand() = [value] { return value; };
  }
  ~TShowCommand() { StartupShowCommand() = saved; }
};

// The flag is held by reference and written in the destructor, so it must outlive the component.
// TKeptForm passes a static one for that reason.
class TDestroyRecorder : public TComponent {
public:
  TDestroyRecorder(TComponent* owner, bool& destroyed) : TComponent(owner), destroyed_(destroyed) {}
  ~TDestroyRecorder() override { destroyed_ = true; }

private:
  bool& destroyed_;
};

// A form whose description places a keeper on it, configured by the test, and a component
// after it that records its own destruction.
class TKeptForm : public TForm {
public:
  using TConfigure = std::function<void(TLocationKeeper&)>;

  // The order matters. The show command check is turned off first, so that the way the test
  // program was started does not alter the form, yet configure can turn it on again. The recorder
  // is created after the keeper, and FinishLoading comes last, when the settings are complete. The
  // sides of design are left, top, width and height.
  TKeptForm(const TConfigure& configure, RECT design) : TForm(nullptr) {
    SetCaption("Kept");
    SetBounds(design.left, design.top, design.right, design.bottom);
    Keeper = new TLocationKeeper(this);
    Keeper->SetCheckCmdShow(false);
    configure(*Keeper);
    new TDestroyRecorder(this, LaterComponentDestroyed);
    FinishLoading();
  }
  // Called while the object is still a whole TKeptForm; in a base destructor, virtual calls would
  // no longer reach this class.
  ~TKeptForm() override { BeforeDestruction(); }

  // The form owns the keeper. A test that deletes the keeper itself must not use this pointer
  // afterwards, as nothing here clears it.
  TLocationKeeper* Keeper = nullptr;
  // Static, so that a test can read it after the form has gone.
  static inline bool LaterComponentDestroyed = false;
};

// left, top, width, height
constexpr RECT kDesign{195, 110, 160, 160};

// The right and bottom fields carry width and height, as in kDesign, so the result must not be
// compared with a rectangle from GetWindowRect.
RECT Bounds(TForm& form) { return RECT{form.Left(), form.Top(), form.Width(), form.Height()}; }

std::string ToString(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

// Two calls within one clock tick can return the same text, so a name is built once and kept, or
// differs in its other parts.
std::string UniqueSuffix() {
  return std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount());
}

// True for a directory as well as for a file.
bool FileExists(const std::string& path) {
  return GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Empties the directory depth first, because RemoveDirectoryW refuses one that still has entries.
// Failures are ignored, so a file held open leaves its directories behind.
void DeleteTree(const std::string& path) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(Widen((path + "\\*")).c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = Narrow(data.cFileName);
      // Following "." would recurse into the same directory without end, and ".." would delete
      // outside the tree.
      if (name == "." || name == "..") continue;
      const std::string child = path + "\\" + name;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        DeleteTree(child);
      else
        DeleteFileW(Widen(child).c_str());
    } while (FindNextFileW(find, &data));
    // The search handle keeps the directory in use, so it is closed before the removal.
    FindClose(find);
  }
  RemoveDirectoryW(Widen(path).c_str());
}

std::string CurrentDirectory() {
  wchar_t buffer[MAX_PATH * 2];
  const DWORD length = GetCurrentDirectoryW(MAX_PATH * 2, buffer);
  return Narrow(std::wstring_view(buffer, length));
}

// Every "key=value" line of an INI section, in file order.
std::vector<std::string> Section(const std::string& file, const std::string& section) {
  return ProfileSection(file, section);
}

std::string WindowText(HWND window) { return WindowTextOf(window); }

// The names come back to back, each with its closing zero, and one more zero ends the list. After
// "Locations" (9 characters) the next name starts at 9 + 1 = 10. A missing file gives length 0 and
// an empty list.
std::vector<std::string> SectionNames(const std::string& file) {
  std::vector<wchar_t> buffer(32768);
  const DWORD length = GetPrivateProfileSectionNamesW(
      buffer.data(), static_cast<DWORD>(buffer.size()), Widen(file).c_str());
  std::vector<std::string> names;
  for (DWORD at = 0; at < length && buffer[at];) {
    const std::wstring name(buffer.data() + at);
    names.push_back(Narrow(name));
    at += static_cast<DWORD>(name.size()) + 1;
  }
  return names;
}

using TLines = std::vector<std::string>;

// The INI-file store: a scratch directory that is also the current directory, and a file in it.
class LocationKeeperIniTest : public ::testing::Test {
protected:
  // The scratch directory becomes the current one, so a relative name such as "sub\x.ini" resolves
  // inside it. The earlier directory is noted first, for TearDown.
  void SetUp() override {
    const std::string temp = TempDirectory();
    dir = std::string(temp) + "LocKeepTest-" + UniqueSuffix();
    ASSERT_TRUE(CreateDirectoryW(Widen(dir).c_str(), nullptr));
    previousDir = CurrentDirectory();
    SetCurrentDirectoryW(Widen(dir).c_str());
    file = dir + "\\keeper.ini";
    // The flag is static and stays true after an earlier test's form has gone.
    TKeptForm::LaterComponentDestroyed = false;
  }
  void TearDown() override {
    // Windows does not remove a directory that is the current one of a process, so it is left
    // before DeleteTree.
    SetCurrentDirectoryW(Widen(previousDir).c_str());
    DeleteTree(dir);
  }

  // The additional settings run last and can therefore override the file, the place or the style.
  // The lambdas refer to local variables, which holds because they are called during construction.
  std::unique_ptr<TKeptForm> MakeForm(const TKeptForm::TConfigure& more = {},
                                      RECT design = kDesign) {
    return std::make_unique<TKeptForm>(
        [&](TLocationKeeper& keeper) {
          keeper.SetFileName(file);
          keeper.SetKeepPlace(TKeepPlace::kpIniFile);
          keeper.SetKeepStyle(ksBounds);
          if (more) more(keeper);
        },
        design);
  }

  // The assertion ends just this helper when a write fails; the test that called it goes on, with
  // the failure recorded.
  void Write(const std::string& section, const std::string& key, const std::string& value) {
    ASSERT_TRUE(WritePrivateProfileStringW(Widen(section).c_str(), Widen(key).c_str(),
                                           Widen(value).c_str(), Widen(file).c_str()));
  }

  std::string dir, previousDir, file;
};

TEST_F(LocationKeeperIniTest, AFirstRunKeepsTheDesignBoundsAndTheSaveWritesTheFourBoundsKeysOnly) {
  auto form = MakeForm();
  EXPECT_EQ(ToString(Bounds(*form)), ToString(kDesign));
  // Loading alone must not create the file; the save at the form's destruction does.
  EXPECT_FALSE(FileExists(file));
  form.reset();

  // Section keeps file order, so this checks the order in which the keys are written as well as
  // their values.
  EXPECT_EQ(Section(file, "Locations"), (TLines{"Left=195", "Top=110", "Width=160", "Height=160"}));
  EXPECT_EQ(SectionNames(file), (TLines{"Locations"}));
  EXPECT_TRUE(TKeptForm::LaterComponentDestroyed);
}

// The inner scope destroys the first form, and with it saves the file, before the second form
// loads.
TEST_F(LocationKeeperIniTest, TheNextRunReopensAtTheBoundsTheWindowHadWhenItsWindowWasDestroyed) {
  const RECT moved{40, 50, 250, 180};
  {
    auto form = MakeForm();
    form->Show();
    // As a drag by the user does: the window moves without the form being asked.
    SetWindowPos(form->Handle(), nullptr, moved.left, moved.top, moved.right, moved.bottom,
                 SWP_NOZORDER);
  }
  EXPECT_EQ(Section(file, "Locations"), (TLines{"Left=40", "Top=50", "Width=250", "Height=180"}));

  // The design bounds differ from the moved ones in all four values, so a match can come from the
  // file alone.
  auto again = MakeForm({}, RECT{10, 10, 300, 300});
  EXPECT_EQ(ToString(Bounds(*again)), ToString(moved));
}

// Neither the load nor the save may pull the window onto the screen or enlarge it: the same four
// numbers go in and come out.
TEST_F(LocationKeeperIniTest, OffScreenPositionsAndSmallSizesAreKeptAsTheyAre) {
  Write("Locations", "Left", "-700");
  Write("Locations", "Top", "-40");
  Write("Locations", "Width", "130");
  Write("Locations", "Height", "90");
  auto form = MakeForm();
  EXPECT_EQ(ToString(Bounds(*form)), "-700,-40,130,90");
  form.reset();
  EXPECT_EQ(Section(file, "Locations"), (TLines{"Left=-700", "Top=-40", "Width=130", "Height=90"}));
}

// "$1F" and "0x1F" are both hexadecimal, 1 * 16 + 15 = 31. 2147483648 is one more than a 32-bit
// int holds and 4294967296 is 2 to the 32nd; both count as unreadable instead of wrapping, so Left
// falls back to the design's 195. Top is always the unreadable "x" and gives 110.
TEST_F(LocationKeeperIniTest, BoundsAreReadLenientlyAndAnythingElseGivesTheFormsValue) {
  const struct {
    const char* text;
    int left;
  } cases[] = {
      {"+12", 12},    {"$1F", 31},         {"0x1F", 31},        {"-8", -8}, {"abc", 195},
      {"12abc", 195}, {"4294967296", 195}, {"2147483648", 195}, {"", 195},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Write("Locations", "Left", c.text);
    Write("Locations", "Top", "x");
    auto form = MakeForm();
    EXPECT_EQ(form->Left(), c.left);
    EXPECT_EQ(form->Top(), 110);
    form->Keeper->SetEnabled(false);  // keep the file as written for the next case
  }
}

TEST_F(LocationKeeperIniTest, ASaveWhileMaximizedWritesTheRestoredRectangle) {
  const RECT design{100, 120, 300, 200};
  const struct {
    TKeepStyle style;
    TLines expected;
  } cases[] = {
      {ksBounds, {"Left=100", "Top=120", "Width=300", "Height=200"}},
      {ksBounds | ksMaximize, {"Maximized=1", "Left=100", "Top=120", "Width=300", "Height=200"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.style));
    // Without this the second case would load the bounds saved by the first instead of starting
    // from the design.
    DeleteFileW(Widen(file).c_str());
    {
      auto form = MakeForm([&](TLocationKeeper& k) { k.SetKeepStyle(c.style); }, design);
      form->Show();
      form->SetWindowState(TWindowState::wsMaximized);
      ASSERT_TRUE(IsZoomed(form->Handle()));
      RECT now;
      GetWindowRect(form->Handle(), &now);
      // Makes sure the maximized width differs from the design's; otherwise a save of the live
      // rectangle could pass for the restored one.
      ASSERT_NE(now.right - now.left, 300);
    }
    EXPECT_EQ(Section(file, "Locations"), c.expected);
  }
}

TEST_F(LocationKeeperIniTest, MaximizedIsWrittenFirstAndAsZeroForANormalWindow) {
  // The temporary form is loaded and destroyed in one statement, which is a full load and save
  // without showing the window.
  MakeForm([](TLocationKeeper& k) { k.SetKeepStyle(ksBounds | ksMaximize); }).reset();
  EXPECT_EQ(Section(file, "Locations"),
            (TLines{"Maximized=0", "Left=195", "Top=110", "Width=160", "Height=160"}));
}

TEST_F(LocationKeeperIniTest, ASavedMaximizedStateShowsTheWindowMaximizedOverTheRestoredBounds) {
  Write("Locations", "Maximized", "1");
  Write("Locations", "Left", "30");
  Write("Locations", "Top", "40");
  Write("Locations", "Width", "200");
  Write("Locations", "Height", "150");
  auto form = MakeForm([](TLocationKeeper& k) { k.SetKeepStyle(ksBounds | ksMaximize); });
  // The test never calls Show: restoring the maximized state is what makes the window visible.
  EXPECT_TRUE(IsWindowVisible(form->Handle()));
  EXPECT_TRUE(IsZoomed(form->Handle()));
  WINDOWPLACEMENT placement{};
  // GetWindowPlacement needs the structure's size set beforehand.
  placement.length = sizeof(placement);
  GetWindowPlacement(form->Handle(), &placement);
  const RECT& normal = placement.rcNormalPosition;
  // rcNormalPosition holds edges, so they are turned into sizes: a right edge of 230 and a left of
  // 30 give the width 200, and 190 - 40 gives the height 150.
  EXPECT_EQ(ToString(RECT{normal.left, normal.top, normal.right - normal.left,
                          normal.bottom - normal.top}),
            "30,40,200,150");

  // Without a stored value the form's own state is the default: a hidden normal form stays so.
  DeleteFileW(Widen(file).c_str());
  auto plain = MakeForm([](TLocationKeeper& k) { k.SetKeepStyle(ksBounds | ksMaximize); });
  EXPECT_FALSE(IsWindowVisible(plain->Handle()));
}

TEST_F(LocationKeeperIniTest, ASaveDropsEveryKeyItDoesNotWriteAndAnEmptyStyleRemovesTheSection) {
  Write("Other", "Kept", "1");
  Write("Locations", "Maximized", "0");
  Write("Locations", "Left", "20");
  Write("Locations", "Stray", "1");
  Write("Locations", "CurrentDir", dir);
  {
    auto form =
        MakeForm([](TLocationKeeper& k) { k.SetKeepStyle(ksBounds | ksMaximize | ksCurrentDir); });
    // Loading ran with three style flags, the save runs with one. The save follows the style of
    // that moment, so Maximized and CurrentDir go along with Stray, while Left keeps the 20 it was
    // loaded with.
    form->Keeper->SetKeepStyle(ksBounds);
  }
  EXPECT_EQ(Section(file, "Locations"), (TLines{"Left=20", "Top=110", "Width=160", "Height=160"}));

  // With nothing to write, the section's header must go too, and the neighbouring section must
  // stay untouched.
  MakeForm([](TLocationKeeper& k) { k.SetKeepStyle(0); }).reset();
  EXPECT_EQ(SectionNames(file), (TLines{"Other"}));
  EXPECT_EQ(Section(file, "Other"), (TLines{"Kept=1"}));
}

TEST_F(LocationKeeperIniTest, DisabledAtLoadingNothingIsReadButTheStartUpShowCommandStillApplies) {
  Write("Locations", "Left", "5");
  TShowCommand maximized(SW_SHOWMAXIMIZED);
  auto form = MakeForm([](TLocationKeeper& k) {
    k.SetEnabled(false);
    // TKeptForm has turned this check off, so the test turns it on again. Enabled governs the
    // store and not the show command.
    k.SetCheckCmdShow(true);
  });
  EXPECT_EQ(form->Left(), 195);
  EXPECT_EQ(form->WindowState(), TWindowState::wsMaximized);
}

TEST_F(LocationKeeperIniTest, DisabledAtDestructionNothingIsWritten) {
  Write("Locations", "Left", "5");
  Write("Locations", "Extra", "kept");
  auto form = MakeForm();
  EXPECT_EQ(form->Left(), 5);
  // Left=5 was loaded, so the keeper was active until here. From now on neither the new bounds may
  // be written nor Extra dropped, as a save would do.
  form->Keeper->SetEnabled(false);
  form->SetBounds(60, 70, 200, 200);
  form.reset();
  EXPECT_EQ(Section(file, "Locations"), (TLines{"Left=5", "Extra=kept"}));
}

TEST_F(LocationKeeperIniTest, TheCurrentDirectoryIsRestoredAndSaved) {
  const std::string other = dir + "\\other";
  ASSERT_TRUE(CreateDirectoryW(Widen(other).c_str(), nullptr));
  Write("Locations", "CurrentDir", other);
  auto form = MakeForm([](TLocationKeeper& k) { k.SetKeepStyle(ksCurrentDir); });
  EXPECT_EQ(CurrentDirectory(), other);

  // The directory is changed back so that the saved value differs from the loaded one: the save
  // must take the current directory of that moment, not repeat what it read.
  SetCurrentDirectoryW(Widen(dir).c_str());
  form.reset();
  EXPECT_EQ(Section(file, "Locations"), (TLines{"CurrentDir=" + dir}));

  // A directory that cannot be made current leaves the current directory as it was.
  Write("Locations", "CurrentDir", dir + "\\missing");
  // The temporary form lives until the end of the statement, so disabling its keeper here still
  // comes before its destruction and prevents the save.
  MakeForm([](TLocationKeeper& k) { k.SetKeepStyle(ksCurrentDir); })->Keeper->SetEnabled(false);
  EXPECT_EQ(CurrentDirectory(), dir);
}

TEST_F(LocationKeeperIniTest, AFileNameWithoutAPathDelimiterOfItsOwnLiesBesideTheExecutable) {
  // A name beyond ASCII: "表" (whose second byte in code page 932 is the byte of "\").
  const std::string kanji = "LocKeep表" + UniqueSuffix() + ".ini";
  const std::string plain = "LocKeep" + UniqueSuffix() + ".ini";
  ASSERT_TRUE(CreateDirectoryW(Widen((dir + "\\sub")).c_str(), nullptr));
  // The result is not checked, because the directory may exist already. The removal at the end
  // succeeds just when it is empty.
  CreateDirectoryW(L"C:\\Data", nullptr);

  const struct {
    std::string name;
    std::string written;
  } cases[] = {
      {plain, ExecutableDirectory() + plain},
      {kanji, ExecutableDirectory() + kanji},
      {"C:\\Data\\x.ini", "C:\\Data\\x.ini"},
      {"sub\\x.ini", dir + "\\sub\\x.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    // Two of the files lie in the executable's directory, which TearDown does not clear, so each
    // case removes its file before and after.
    DeleteFileW(Widen(c.written).c_str());
    MakeForm([&](TLocationKeeper& k) { k.SetFileName(c.name); }).reset();
    EXPECT_EQ(Section(c.written, "Locations").size(), 4u);
    DeleteFileW(Widen(c.written).c_str());
  }
  RemoveDirectoryW(L"C:\\Data");
  // The current directory is not the executable's here, so a bare name resolved by the system
  // would have left its file in this place.
  EXPECT_FALSE(FileExists(dir + "\\" + plain));

  // There is no drive D: here, so the name used unchanged shows in the write error.
  TErrors errors;
  // The colon counts as a path delimiter, so the executable's directory is not put in front.
  MakeForm([](TLocationKeeper& k) { k.SetFileName("D:x.ini"); }).reset();
  EXPECT_EQ(errors.messages, (TLines{"D:x.ini に書き込めません."}));
}

TEST_F(LocationKeeperIniTest, AStoreErrorAtWindowDestructionGoesToTheErrorBoxAndDestructionGoesOn) {
  Write("Locations", "Left", "5");
  auto form = MakeForm();
  // Taken now, because the form can no longer be asked once it has been destroyed.
  HWND window = form->Handle();
  // Held open without write sharing, every profile write fails while reads still work.
  TKernelHandle held(CreateFileW(Widen(file).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
  ASSERT_NE(held.get(), INVALID_HANDLE_VALUE);
  TErrors errors;
  form.reset();
  // Exactly one message is expected: the failed save is reported once, not for each of the four
  // keys.
  EXPECT_EQ(errors.messages, (TLines{file + " に書き込めません."}));
  EXPECT_FALSE(IsWindow(window));
  EXPECT_TRUE(TKeptForm::LaterComponentDestroyed);
}

TEST(LocationKeeper, ValuesAtCreationAndEmptyNamesAreIgnored) {
  TForm form(nullptr);
  auto* keeper = new TLocationKeeper(&form);
  EXPECT_TRUE(keeper->CheckCmdShow());
  EXPECT_TRUE(keeper->Enabled());
  EXPECT_EQ(keeper->KeepPlace(), TKeepPlace::kpRegistry);
  EXPECT_EQ(keeper->KeepStyle(), ksBounds | ksMaximize | ksCurrentDir);
  EXPECT_EQ(keeper->FileName(), "Velmor.ini");
  EXPECT_EQ(keeper->ProductName(), "Velmor");
  EXPECT_EQ(keeper->ProviderName(), "Velmor Program Settings");
  EXPECT_EQ(keeper->SectionName(), "Locations");

  // Each setter is tried with "set" and then with an empty name. The empty one must change
  // nothing, so the getter still returns "set".
  const struct {
    void (TLocationKeeper::*set)(const std::string&);
    const std::string& (TLocationKeeper::*get)() const;
  } names[] = {
      {&TLocationKeeper::SetFileName, &TLocationKeeper::FileName},
      {&TLocationKeeper::SetProductName, &TLocationKeeper::ProductName},
      {&TLocationKeeper::SetProviderName, &TLocationKeeper::ProviderName},
      {&TLocationKeeper::SetSectionName, &TLocationKeeper::SectionName},
  };
  for (const auto& n : names) {
    (keeper->*n.set)("set");
    (keeper->*n.set)("");
    EXPECT_EQ((keeper->*n.get)(), "set");
  }
  // The keeper still has its default place, the registry; left enabled, it would save there when
  // the form goes.
  keeper->SetEnabled(false);
}

TEST(LocationKeeper, CreationReplacesTheProcedureOfTheFormsWindowAndDestructionGivesItBack) {
  TForm form(nullptr);
  EXPECT_FALSE(form.HandleAllocated());
  auto* keeper = new TLocationKeeper(&form);
  ASSERT_TRUE(form.HandleAllocated());
  HWND window = form.Handle();
  // The class keeps its original procedure whatever is set on a single window, so it serves as the
  // reference before and after the keeper.
  const auto classProc = reinterpret_cast<WNDPROC>(GetClassLongPtrW(window, GCLP_WNDPROC));
  EXPECT_EQ(keeper->PrevWndProc(), classProc);
  EXPECT_NE(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)), classProc);
  EXPECT_EQ(form.ComponentCount(), 1);

  // The form still works through the keeper's procedure.
  form.SetCaption("through the keeper");
  EXPECT_EQ(WindowTextOf(window), "through the keeper");

  // Deleting the keeper must undo three things: the window's procedure, the property it set on the
  // window and its entry among the form's components.
  delete keeper;
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)), classProc);
  EXPECT_EQ(GetPropW(window, TLocationKeeper::kWindowProperty), nullptr);
  EXPECT_EQ(form.ComponentCount(), 0);
}

// Two keepers on one form each keep their own link in the procedure chain, whichever goes
// first: messages reach the form through both, each writes its own file when the window goes,
// and once both have gone the window has its own procedure back.
TEST_F(LocationKeeperIniTest, TwoKeepersOnOneFormKeepTheirOwnLinksRemovedInEitherOrder) {
  const std::string otherFile = dir + "\\other.ini";
  enum class TRemoved { None, First, Second };
  for (TRemoved removed : {TRemoved::None, TRemoved::First, TRemoved::Second}) {
    SCOPED_TRACE(static_cast<int>(removed));
    DeleteFileW(Widen(file).c_str());
    DeleteFileW(Widen(otherFile).c_str());
    auto form = MakeForm();
    // This keeper is added after the form has finished loading, so its part in the test is the
    // save. It stands in front of the first keeper in the procedure chain.
    auto* other = new TLocationKeeper(form.get());
    other->SetCheckCmdShow(false);
    other->SetKeepPlace(TKeepPlace::kpIniFile);
    other->SetKeepStyle(ksBounds);
    other->SetFileName(otherFile);
    HWND window = form->Handle();
    form->SetCaption("through both");
    EXPECT_EQ(WindowText(window), "through both");
    // The harder case: the first keeper lies between the second and the window's own procedure, so
    // it must leave the chain while the second still passes messages on.
    if (removed == TRemoved::First) delete form->Keeper;
    if (removed == TRemoved::Second) delete other;
    form->SetCaption("through one");
    EXPECT_EQ(WindowText(window), "through one");
    form.reset();
    // The keeper that was removed beforehand writes no file, and reading the section of a missing
    // file gives no lines.
    EXPECT_EQ(Section(file, "Locations").size(), removed == TRemoved::First ? 0u : 4u);
    EXPECT_EQ(Section(otherFile, "Locations").size(), removed == TRemoved::Second ? 0u : 4u);
  }
  for (bool firstGoesFirst : {true, false}) {
    TForm form(nullptr);
    HWND window = form.Handle();
    const auto classProc = reinterpret_cast<WNDPROC>(GetClassLongPtrW(window, GCLP_WNDPROC));
    auto* first = new TLocationKeeper(&form);
    auto* second = new TLocationKeeper(&form);
    first->SetEnabled(false);
    second->SetEnabled(false);
    // Whichever goes first, the last deletion must bring back the class's procedure. A keeper that
    // simply restored what it found at its creation would put a deleted keeper's link back when
    // the first goes first.
    delete (firstGoesFirst ? first : second);
    delete (firstGoesFirst ? second : first);
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)), classProc);
    EXPECT_EQ(GetPropW(window, TLocationKeeper::kWindowProperty), nullptr);
    form.SetCaption("own procedure");
    EXPECT_EQ(WindowText(window), "own procedure");
  }
}

// The keeper is enabled and has a file to write to, so its removal is the one thing that prevents
// the save.
TEST(LocationKeeper, AKeeperRemovedBeforeItsFormsWindowGoesWritesNothing) {
  const std::string temp = TempDirectory();
  const std::string file = std::string(temp) + "LocKeepRemoved-" + UniqueSuffix() + ".ini";
  {
    TForm form(nullptr);
    auto* keeper = new TLocationKeeper(&form);
    keeper->SetKeepPlace(TKeepPlace::kpIniFile);
    keeper->SetFileName(file);
    delete keeper;
  }
  EXPECT_FALSE(FileExists(file));
}

// The failed creation must also take the half-built component off its owner, or the owner would
// hold a pointer to freed memory; the count of 0 checks that.
TEST(LocationKeeper, AnOwnerThatIsNotAFormMakesCreationFail) {
  TComponent owner(nullptr);
  try {
    new TLocationKeeper(&owner);
    FAIL() << "created";
  } catch (const EInvalidCast& error) {
    EXPECT_STREQ(error.what(), "無効なクラス型キャスト");
  }
  EXPECT_EQ(owner.ComponentCount(), 0);
}

TEST(LocationKeeper, AKeeperWithoutAnOwnerOnlyHoldsItsValues) {
  const std::string temp = TempDirectory();
  const std::string file = std::string(temp) + "LocKeepOwnerless-" + UniqueSuffix() + ".ini";
  // SW_MINIMIZE is the command that would show if it were obeyed, as the check is on by default.
  // Without an owner, loading, saving and destruction must all do nothing.
  TShowCommand minimize(SW_MINIMIZE);
  auto keeper = std::make_unique<TLocationKeeper>(nullptr);
  keeper->SetKeepPlace(TKeepPlace::kpIniFile);
  keeper->SetFileName(file);
  keeper->Loaded();
  keeper->SaveLocation();
  keeper.reset();
  EXPECT_FALSE(FileExists(file));
  EXPECT_FALSE(IsIconic(Application().Handle()));
}

// Of the commands listed, SW_SHOWMAXIMIZED acts on the form and SW_MINIMIZE on the application,
// both only with the check on. The other minimizing commands change nothing. The case that
// minimizes the application is last, so no later case starts from a minimized window.
TEST(LocationKeeper, TheStartUpShowCommandMaximizesTheFormOrMinimizesTheApplication) {
  const struct {
    int command;
    bool checked;
    TWindowState formState;
    bool applicationMinimized;
  } cases[] = {
      {SW_SHOWMAXIMIZED, true, TWindowState::wsMaximized, false},
      {SW_SHOWMAXIMIZED, false, TWindowState::wsNormal, false},
      {SW_SHOWMINIMIZED, true, TWindowState::wsNormal, false},
      {SW_SHOWMINNOACTIVE, true, TWindowState::wsNormal, false},
      {SW_SHOWDEFAULT, true, TWindowState::wsNormal, false},
      {SW_MINIMIZE, false, TWindowState::wsNormal, false},
      {SW_MINIMIZE, true, TWindowState::wsNormal, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.command) + (c.checked ? " checked" : " unchecked"));
    TShowCommand command(c.command);
    HWND application = Application().Handle();
    ShowWindow(application, SW_HIDE);
    TKeptForm form(
        [&](TLocationKeeper& k) {
          k.SetEnabled(false);
          k.SetCheckCmdShow(c.checked);
        },
        kDesign);
    EXPECT_EQ(form.WindowState(), c.formState);
    EXPECT_EQ(IsIconic(application) != FALSE, c.applicationMinimized);
    // The state is set on the form without showing it.
    EXPECT_FALSE(form.Visible());
  }
}

// Started with this switch, the test program reports its start-up show command as its exit code.
constexpr char kReportSwitch[] = "--report-startup-show-command";
// This runs while static objects are initialized, before main, so the child process exits without
// running a single test. In the ordinary test run the switch is absent and the value is false.
const bool reportingChild = [] {
  if (Narrow(GetCommandLineW()).find(kReportSwitch) != std::string::npos)
    ExitProcess(static_cast<UINT>(StartupShowCommand()()));
  return false;
}();

// The program starts itself as a child and reads the command back as the exit code. The first case
// fills in wShowWindow without the flag, so the value must be ignored and SW_SHOWDEFAULT reported.
TEST(LocationKeeper, TheStartUpShowCommandIsTheOneTheProcessWasStartedWith) {
  const std::string path = ModulePath();
  const struct {
    bool useShowWindow;
    WORD showWindow;
    DWORD expected;
  } cases[] = {{false, SW_SHOWMAXIMIZED, SW_SHOWDEFAULT},
               {true, SW_SHOWMAXIMIZED, SW_SHOWMAXIMIZED},
               {true, SW_SHOWMINNOACTIVE, SW_SHOWMINNOACTIVE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.showWindow) + (c.useShowWindow ? " with" : " without") +
                 " the flag");
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = c.useShowWindow ? STARTF_USESHOWWINDOW : 0;
    startup.wShowWindow = c.showWindow;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write to the command line, so it needs a buffer of its own. The quotes
    // keep a path with spaces in one piece.
    std::wstring commandLine = Widen("\"" + path + "\" " + kReportSwitch);
    ASSERT_TRUE(CreateProcessW(Widen(path).c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                               nullptr, nullptr, &startup, &process));
    // Both handles get owners before the next assertion, which may leave the test early.
    TKernelHandle processHandle(process.hProcess), threadHandle(process.hThread);
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    EXPECT_EQ(exitCode, c.expected);
  }
  EXPECT_FALSE(reportingChild);
}

// The registry store, under a key of its own for each test.
class LocationKeeperRegistryTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The provider's key is the root of what a test creates, so TearDown removes everything by
    // deleting that one tree.
    provider = "NimbrelTest LocKeep " + UniqueSuffix();
    productKey = "Software\\" + provider + "\\Product";
  }
  void TearDown() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, Widen(("Software\\" + provider)).c_str());
  }

  // KeepPlace is not set, because the registry is the keeper's default.
  std::unique_ptr<TKeptForm> MakeForm(TKeepStyle style) {
    return std::make_unique<TKeptForm>(
        [&](TLocationKeeper& keeper) {
          keeper.SetProviderName(provider);
          keeper.SetProductName("Product");
          keeper.SetKeepStyle(style);
        },
        kDesign);
  }

  // A key that cannot be opened leaves the handle null, and the tests use that as the sign that
  // the key does not exist.
  TRegKeyHandle Open(const std::string& path) {
    HKEY key = nullptr;
    RegOpenKeyExW(HKEY_CURRENT_USER, Widen(path).c_str(), 0, KEY_ALL_ACCESS, &key);
    return TRegKeyHandle(key);
  }

  // RegCreateKeyExW also creates the missing keys on the way, so the provider and product keys
  // need no steps of their own.
  TRegKeyHandle CreateSection() {
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, Widen((productKey + "\\Locations")).c_str(), 0, nullptr, 0,
                    KEY_ALL_ACCESS, nullptr, &key, nullptr);
    return TRegKeyHandle(key);
  }

  struct TValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
  };
  // The first query gives type and size, the second the bytes, which are returned raw so that a
  // test sees the closing zero too. A missing value comes back as REG_NONE with no data.
  TValue Value(HKEY key, const char* name) {
    TValue value;
    DWORD size = 0;
    if (RegQueryValueExW(key, Widen(name).c_str(), nullptr, &value.type, nullptr, &size) !=
        ERROR_SUCCESS)
      return TValue{};
    value.data.resize(size);
    RegQueryValueExW(key, Widen(name).c_str(), nullptr, &value.type, value.data.data(), &size);
    return value;
  }

  std::string provider, productKey;
};

TEST_F(LocationKeeperRegistryTest, LoadingCreatesTheKeyAndKeepsTheDesignBounds) {
  ASSERT_FALSE(Open(productKey));
  auto form = MakeForm(ksBounds);
  EXPECT_TRUE(Open(productKey));
  // Loading goes as far as the product key; the section beneath it is left for the save to create.
  EXPECT_FALSE(Open(productKey + "\\Locations"));
  EXPECT_EQ(ToString(Bounds(*form)), ToString(kDesign));
}

TEST_F(LocationKeeperRegistryTest, ASaveWritesDwordsForIntegersAndTextWithItsZeroForTheRest) {
  MakeForm(ksBounds | ksMaximize | ksCurrentDir).reset();
  TRegKeyHandle section = Open(productKey + "\\Locations");
  ASSERT_TRUE(section);
  const TValue maximized = Value(section.get(), "Maximized");
  EXPECT_EQ(maximized.type, static_cast<DWORD>(REG_SZ));
  // "0" takes two bytes in UTF-16 and its closing zero two more, four in all.
  EXPECT_EQ(maximized.data, (std::vector<BYTE>{'0', 0, 0, 0})) << "UTF-16 with its zero";
  const struct {
    const char* name;
    DWORD value;
  } bounds[] = {{"Left", 195}, {"Top", 110}, {"Width", 160}, {"Height", 160}};
  for (const auto& b : bounds) {
    SCOPED_TRACE(b.name);
    const TValue value = Value(section.get(), b.name);
    EXPECT_EQ(value.type, static_cast<DWORD>(REG_DWORD));
    ASSERT_EQ(value.data.size(), sizeof(DWORD));
    DWORD number = 0;
    memcpy(&number, value.data.data(), sizeof(number));
    EXPECT_EQ(number, b.value);
  }
  const TValue directory = Value(section.get(), "CurrentDir");
  EXPECT_EQ(directory.type, static_cast<DWORD>(REG_SZ));
  const std::string current = CurrentDirectory();
  // The zero is appended as a character, so size() counts it and the byte range below includes it.
  const std::wstring expected = Widen(current) + L'\0';
  EXPECT_EQ(directory.data,
            std::vector<BYTE>(reinterpret_cast<const BYTE*>(expected.data()),
                              reinterpret_cast<const BYTE*>(expected.data() + expected.size())));
}

TEST_F(LocationKeeperRegistryTest, TextIntegersAreReadLenientlyAndExpandableTextAsItStands) {
  const std::string start = CurrentDirectory();
  const std::string temp = TempDirectory();
  const std::string target = temp.substr(0, temp.size() - 1);  // without its trailing backslash
  {
    TRegKeyHandle section = CreateSection();
    ASSERT_TRUE(section);
    // 8 bytes are three characters and the closing zero, at two bytes each; the same holds for
    // "abc" below.
    RegSetValueExW(section.get(), L"Left", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"+12"), 8);
    const DWORD top = 0xFFFFFFF6;  // -10
    RegSetValueExW(section.get(), L"Top", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&top),
                   sizeof(top));
    RegSetValueExW(section.get(), L"Width", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"abc"), 8);
    const std::wstring wideTarget = Widen(target);
    RegSetValueExW(section.get(), L"CurrentDir", 0, REG_EXPAND_SZ,
                   reinterpret_cast<const BYTE*>(wideTarget.c_str()),
                   static_cast<DWORD>((wideTarget.size() + 1) * sizeof(wchar_t)));
  }
  auto form = MakeForm(ksBounds | ksCurrentDir);
  // Left comes from text and Top from the DWORD read as a signed number. Width is unreadable and
  // Height is missing, so both keep the design's 160.
  EXPECT_EQ(ToString(Bounds(*form)), "12,-10,160,160");
  // Compared without regard to case, as Windows paths are.
  EXPECT_EQ(lstrcmpiW(Widen(CurrentDirectory()).c_str(), Widen(target).c_str()), 0);
  // This fixture does not look after the current directory, so the test puts it back itself.
  SetCurrentDirectoryW(Widen(start).c_str());
}

TEST_F(LocationKeeperRegistryTest,
       AKeyThatCanBeNeitherOpenedNorCreatedLeavesTheDesignBoundsAndFailsTheSave) {
  // A volatile key cannot have lasting subkeys: the product key beneath it cannot be made.
  HKEY volatileKey = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Widen(("Software\\" + provider)).c_str(), 0, nullptr,
                            REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &volatileKey, nullptr),
            ERROR_SUCCESS);
  // Closing the handle does not remove the volatile key: it stays in the way of the load and the
  // save until TearDown deletes it.
  RegCloseKey(volatileKey);
  auto form = MakeForm(ksBounds);
  EXPECT_EQ(ToString(Bounds(*form)), ToString(kDesign));
  EXPECT_FALSE(Open(productKey));
  TErrors errors;
  form.reset();
  // The load passed over the same obstacle in silence and kept the design; the save must report
  // it, once.
  EXPECT_EQ(errors.messages, (TLines{"キー Locations の作成に失敗しました."}));
}

TEST_F(LocationKeeperRegistryTest, AValueOfAnotherTypeMakesTheFormsLoadingFail) {
  {
    TRegKeyHandle section = CreateSection();
    ASSERT_TRUE(section);
    const BYTE binary[] = {1, 2};
    RegSetValueExW(section.get(), L"Left", 0, REG_BINARY, binary, sizeof(binary));
  }
  try {
    // The exception comes out of the form's constructor, so there is no form to inspect. Unlike
    // unreadable text, a value of the wrong type is an error and does not fall back to the
    // design's value.
    MakeForm(ksBounds);
    FAIL() << "loaded";
  } catch (const ERegistryException& error) {
    EXPECT_STREQ(error.what(), "'Left' のデータ型が不正です");
  }
}

}  // namespace
