#pragma once

class QWidget;

// For the start-up benchmark (bench/startup_bench): when the environment
// variable DIPBENCH_FIRST_PAINT_FD names an open file descriptor, one byte is
// written to it once `window` has painted its first frame, and the
// descriptor is closed. Without the variable this reads the environment once
// and does nothing else.
void SignalFirstPaint(QWidget& window);
