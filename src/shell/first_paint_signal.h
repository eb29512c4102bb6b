#pragma once

#include <functional>

class QWidget;

// Runs `work` once, from the event loop, when `window` has painted its first
// frame: for what can wait until the user sees the window. Work given for
// the same window later runs first.
void AfterFirstPaint(QWidget& window, std::function<void()> work);

// For the start-up benchmark (bench/startup_bench): when the environment
// variable DIPBENCH_FIRST_PAINT_FD names an open file descriptor, one byte is
// written to it once `window` has painted its first frame, and the
// descriptor is closed. Without the variable this reads the environment once
// and does nothing else.
void SignalFirstPaint(QWidget& window);
