#pragma once

// Starts this program as a browser with a built-in script in a child process and checks its
// windows from outside, the way Nimbrel sees them. Prints "N passed, M failed"; returns 0 when
// nothing failed, 1 otherwise.
int RunSelfCheck();
