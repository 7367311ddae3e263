#include "app/Scan.h"
#include "tracking/IEWindowList.h"
#include "tracking/WindowRequests.h"
#include "ui/HiddenWindow.h"

namespace {
constexpr UINT kContinueMessage = WM_APP + 1;
constexpr UINT_PTR kContinueTimer = 1;

// Milliseconds of the performance counter: the clock of the slices, fine enough for a slice of a
// couple of milliseconds (GetTickCount moves in steps of about 16 ms on Windows).
double NowMs() {
  static const double perMs = [] {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(frequency.QuadPart) / 1000.0;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / perMs;
}
}  // namespace

TScan::TScan(TScanLinks links) : links_(std::move(links)) {}

TScan::~TScan() { Stop(); }

void TScan::Stop() {
  if (window_) KillTimer(window_->Handle(), kContinueTimer);
  stage_ = TStage::idle;
}

void TScan::Tick() {
  TIEWindowList* list = links_.windowList();
  if (!list) return;
  // The pass of the tick before has not ended yet (it runs in slices): this tick joins it. After
  // a long pass the ticks rest a while (see kRestFromMs).
  if (stage_ != TStage::idle || NowMs() < restUntil_) return;
  workMs_ = 0;
  slices_ = 0;
  offerAfter_ = nullptr;
  // While the window events report new windows, a long walk to find them runs every
  // kWalkEvery-th pass only.
  const bool walk = !links_.eventsReportNewWindows() || lastWalkMs_ <= kWalkLongMs ||
                    passesDone_ % kWalkEvery == 0;
  if (walk) {
    stage_ = TStage::offer;
    walkWorkMs_ = 0;
  } else {
    list->BeginUpdate();
    stage_ = TStage::update;
  }
  Continue();
}

void TScan::Continue() {
  const double started = NowMs();
  // A slice that raises an error (the error box shows it) ends its pass: the next tick starts
  // a new one.
  struct TEndOnError {
    TScan& self;
    bool done = false;
    ~TEndOnError() {
      if (!done) self.stage_ = TStage::idle;
    }
  } end{*this};
  const bool done = Slice();
  end.done = true;
  const double now = NowMs();
  workMs_ += now - started;
  ++slices_;
  if (done) {
    // The passes of the ticks take at most a quarter of the time: after one of many slices that
    // took longer than kRestFromMs together, the ticks start no pass for three times as long.
    // A pass of a few windows is never followed by a rest, even where one browser was slow to
    // answer.
    restUntil_ = slices_ > kRestFromSlices && workMs_ > kRestFromMs ? now + 3 * workMs_ : 0;
    return;
  }
  if (!window_) {
    window_ = std::make_unique<THiddenWindow>([this](HWND w, UINT m, WPARAM wp, LPARAM lp) {
      if (m == WM_TIMER && wp == kContinueTimer) {
        KillTimer(w, kContinueTimer);
      } else if (m != kContinueMessage) {
        return DefWindowProcW(w, m, wp, lp);
      }
      if (stage_ != TStage::idle) Continue();
      return LRESULT(0);
    });
  }
  // The next slice comes after everything else waiting in the queue: a posted message comes after
  // the messages posted before it (the passes of single windows that events have asked for), and
  // while the user's input, painting or a timer is waiting, a timer message of its own lets those
  // go first (a thread takes posted messages before them).
  const HWND window = window_->Handle();
  if (HIWORD(GetQueueStatus(QS_INPUT | QS_PAINT | QS_TIMER)) != 0 ||
      !PostMessageW(window, kContinueMessage, 0, 0))
    SetTimer(window, kContinueTimer, USER_TIMER_MINIMUM, nullptr);
}

bool TScan::Slice() {
  const double start = NowMs();
  // The passes of single windows that events asked for while the last slice ran go first, once:
  // the slice after them runs whatever has been asked for since, so that the tick always gets its
  // slice.
  if (!deferred_ && links_.windowList() && links_.passesWaiting()) {
    deferred_ = true;
    return false;
  }
  deferred_ = false;
  // A busy browser costs the slice one send's bound, however many of its windows the slice
  // visits (see TBusyThreadScope); the slice is bounded by its time, that included.
  const TBusyThreadScope slice;
  // The walk's cost is the time of its own slices.
  auto walked = [&] { return walkWorkMs_ + (NowMs() - start); };
  for (bool first = true;; first = false) {
    // Each step may handle a message that ends the list or the program.
    TIEWindowList* list = links_.windowList();
    if (!list) {
      stage_ = TStage::idle;
      return true;
    }
    if (!first && NowMs() - start >= kSliceMs) {
      if (stage_ == TStage::offer) walkWorkMs_ = walked();
      return false;
    }
    if (stage_ == TStage::offer) {
      // The top-level windows in their order, one at a time (each step one query: a class's own
      // walk would have Wine list all of that class's windows at every step). A walk that loses
      // its place (the window it stood at is gone) ends there: the next tick, or the window's
      // own events, find what it did not reach.
      const HWND next = offerAfter_ ? GetWindow(offerAfter_, GW_HWNDNEXT)
                                    : GetWindow(GetDesktopWindow(), GW_CHILD);
      if (!next) {
        lastWalkMs_ = walked();
        list->BeginUpdate();
        stage_ = TStage::update;
        continue;
      }
      offerAfter_ = next;
      // A window tracked already is a browser window: its class is not read again.
      if (list->Tracks(next) || !IsBrowserWindow(next)) continue;
      list->AddWindow(next);
      // Reading a new window's title may handle a message that ends the main window or its list.
      list = links_.windowList();
      if (list && list->Tracks(next)) links_.rowChanged(TWindowUpdate{-1, list->Count() - 1, true});
      continue;
    }
    const TWindowUpdate update = list->UpdateNext();
    if (!list->Updating() && update.index < 0 && update.dropped < 0) {
      stage_ = TStage::idle;
      ++passesDone_;
      links_.passDone();
      return true;
    }
    links_.rowChanged(update);
  }
}
