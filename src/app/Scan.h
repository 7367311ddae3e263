#pragma once
// The scan that the main window's timer drives: at each tick a walk of the top-level windows that
// offers the browser windows to the window list, then the list's update pass, entry by entry. It
// runs in slices from the message loop, so that the passes of single windows that the window
// events ask for, and the user's input and painting, run between them however many windows are
// open; it tells its owner which rows changed, and when a pass is done.
#include <windows.h>
#include <functional>
#include <memory>

class THiddenWindow;
class TIEWindowList;
struct TWindowUpdate;

// What the scan needs of its owner, and what it tells it.
struct TScanLinks {
  // The window list, or none (not made yet, gone, or the program is ending): the scan stops.
  std::function<TIEWindowList*()> windowList;
  // Passes of single windows are waiting to run.
  std::function<bool()> passesWaiting;
  // The window events report new windows (a long walk need not run at every tick).
  std::function<bool()> eventsReportNewWindows;
  // The entry at update.index (or dropped from update.dropped) changed: its row follows.
  std::function<void(const TWindowUpdate& update)> rowChanged;
  // A pass has ended.
  std::function<void()> passDone;
};

class TScan {
public:
  explicit TScan(TScanLinks links);
  ~TScan();
  TScan(const TScan&) = delete;
  TScan& operator=(const TScan&) = delete;

  // The tick: starts a pass, unless the pass of the tick before is still running (this tick
  // joins it) or the ticks rest after a long pass (see kRestFromMs). The first slice runs here.
  void Tick();
  // No more slices: the pass that runs ends where it is.
  void Stop();
  // A pass has begun and not ended yet.
  bool Running() const { return stage_ != TStage::idle; }
  // The passes that have ended so far.
  unsigned long PassesDone() const { return passesDone_; }

  // A slice takes about kSliceMs (a step that waits for a busy browser up to the bound of one
  // send more, see TBusyThreadScope), at least one step; a slice that raises an error ends its
  // pass.
  static constexpr double kSliceMs = 2;
  // While the window events report new windows, a walk of the top-level windows whose slices
  // took longer than kWalkLongMs together (thousands of windows under a slow window manager)
  // runs every kWalkEvery-th pass only; a desktop of ordinary size is walked at every tick.
  static constexpr unsigned kWalkEvery = 4;
  static constexpr double kWalkLongMs = 50;
  // A pass in more than kRestFromSlices slices that took longer than kRestFromMs together is
  // followed by a rest three times as long, in which the ticks start no pass, so that on a
  // desktop where a pass is slow the ticks take at most a quarter of the time. A pass on a
  // desktop of ordinary size takes far less, and every tick starts one.
  static constexpr double kRestFromMs = 100;
  static constexpr unsigned kRestFromSlices = 20;

private:
  enum class TStage { idle, offer, update };

  // Runs a slice, and asks for the next one if the pass is not done.
  void Continue();
  // One slice; true when the pass is done.
  bool Slice();

  TScanLinks links_;
  TStage stage_ = TStage::idle;
  HWND offerAfter_ = nullptr;  // the last top-level window offered
  unsigned long passesDone_ = 0;
  // Times on the performance counter's clock, in milliseconds.
  double walkWorkMs_ = 0;  // the time of the current walk's slices so far
  double lastWalkMs_ = 0;  // the time of the last walk's slices
  double workMs_ = 0;      // the time of the current pass's slices so far
  unsigned slices_ = 0;    // and their number
  double restUntil_ = 0;   // see kRestFromMs
  bool deferred_ = false;  // the last slice let the passes of single windows go first
  std::unique_ptr<THiddenWindow> window_;  // runs the next slice (see Continue)
};
