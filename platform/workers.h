// Independent tasks on all processors: worker processes forked from this
// one, each running one task at a time, their results handed back in task
// order. A program whose state is global can so run its tasks side by side
// without sharing anything: each worker has its own copy of that state.
#pragma once
#include <cstddef>
#include <functional>
#include <string>

// Processors this program may run on (at least 1): its CPU set
// (sched_getaffinity), no more than its cgroup's CPU quota allows.
int processor_count();

// The worker count of a batch command's "-j N" or "-jN": N from 1 to 1024;
// 0 when the text is no such number.
int parse_jobs(const char* text);

// The processors a cgroup v2 "cpu.max" file allows (its quota over its
// period, rounded up); 0 when the file is missing, unlimited or unreadable.
int cpu_quota_count(const char* cpu_max_path);

// For a worker's start: its standard output and standard error go nowhere,
// for tasks whose messages belong to no one.
void worker_silence_output();

// Called in a worker with each task it takes, before it runs it: a test's
// way to hold a worker at work on a known task. Unset (nullptr) unless a
// test sets it.
extern void (*worker_task_taken)(int task);

// Runs tasks 0 .. count-1 in up to `jobs` workers. In each worker, `start`
// runs once (to open its own files: descriptors inherited from this process
// share their file position with it), then `work(i)` for every task given to
// it, returning the bytes of task i's result. In this process `done(i, ok,
// bytes)` receives the results in task order, each as soon as it and every
// task before it are back; ok is false for a task whose worker ended without
// giving its result, and bytes then say how ("its worker died of signal 9
// (Killed)", "its worker ended with exit status 3", "no worker was left to
// run it"). A result longer than max_bytes is none either ("its worker
// handed back more than a result can hold"): its length comes from another
// process, and is not taken on trust. Nothing is written to standard output
// by the workers' exit. Returns false, having run nothing, when not one
// worker could be started; the caller then runs the tasks itself, as it does
// for jobs <= 1.
bool run_in_workers(int jobs, int count, const std::function<void()>& start,
                    const std::function<std::string(int)>& work,
                    const std::function<void(int, bool, const std::string&)>& done,
                    size_t max_bytes = size_t(64) << 20);
