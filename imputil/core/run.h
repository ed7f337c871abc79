// How this run of imputil meets its user: on the screen with an operator at
// the keyboard, or as a batch command (and in tests and benchmarks) with
// nobody there. The one switch every subsystem asks; the two helpers below
// report a line the way the run can show it.
#pragma once
#include <cstdio>
#include <string>

struct RUN_CONTEXT {
    // No screen to read and no operator: nothing is drawn for the operator
    // and nothing waits for a key; errors go to standard error, progress
    // lines to standard output.
    bool batch = false;
};

extern RUN_CONTEXT run_context;

inline bool screen_run() { return !run_context.batch; }

// Sets batch mode for a scope and gives the previous mode back at its end.
class BatchRun {
public:
    BatchRun() : was_(run_context.batch) { run_context.batch = true; }
    ~BatchRun() { run_context.batch = was_; }
    BatchRun(const BatchRun&) = delete;
    BatchRun& operator=(const BatchRun&) = delete;

private:
    bool was_;
};

// An error or notice: in a screen run a message box at row that waits for a
// key (a text beyond the box's 75 columns is cut); in a batch run one line
// on standard error.
void run_report(const char* text, int row);

// A text for a box at row (PutError) that must show whole, such as a file's
// name: beyond 75 columns it goes on in further rows (LF), broken at a blank
// or after a path's separator, as far as the screen below row has room.
std::string box_text(const char* text, int row);

// A progress text: in a screen run written at (row, col) (row < 0: at the
// cursor) through the console output, or with putstr in attr when attr is
// not negative; in a batch run written to standard output, ending its line
// when the text does not end with one.
void run_show(int row, int col, const char* text, int attr = -1);

// The progress of a batch command over many data sets, on standard error
// when that is a terminal (nothing is written otherwise):
// "120 of 4000 data sets, 0:42". Call it with the sets done so far and in
// all, first with 0 done: the line is drawn at once and then at most about
// once a second, and erased when done reaches total. An error told through
// run_report meanwhile erases it first.
void batch_progress(int done, int total);
