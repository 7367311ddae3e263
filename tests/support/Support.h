#pragma once
// The shared test fixtures in one include: fake browser windows and a second GUI thread
// (FakeBrowser.h), bounded waits on the message loop (MessagePump.h) and helper processes
// (ChildProcess.h).
#include "support/ChildProcess.h"
#include "support/FakeBrowser.h"
#include "support/MessagePump.h"
