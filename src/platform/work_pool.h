// A small pool of worker threads for CPU-heavy jobs (password hashes) so that they never hold
// the main loop. A job runs on a worker and returns an answer; the answer runs later on the
// loop thread, inside TakeWorkAnswers, which the main loop calls once a pass.
// Invariants: a job touches only what it captured (never board state, the database or the
// node table); answers run only on the thread that calls TakeWorkAnswers or FinishAllWork,
// one at a time, in the order they came back; an answer is never run inside StartWork, and
// one call of TakeWorkAnswers is bounded in time, not in what is waiting.
#pragma once
#include <cstdint>
#include <functional>

using WorkAnswer = std::function<void()>;
using WorkJob = std::function<WorkAnswer()>;

// Queues the job for a worker (the workers start with the first job). A job that returns an
// empty answer gives nothing back.
void StartWork(WorkJob job);
// Queues an answer that needs no worker, so a caller sees every answer come the same way.
void PostWorkAnswer(WorkAnswer answer);
// Runs waiting answers, oldest first, for about 5 ms (at least one when any waits; the rest
// wait for the next call); how many ran.
int TakeWorkAnswers();
// Jobs queued or running plus answers not yet run.
int64_t WorkOutstanding();
// Runs answers as they come until nothing is outstanding or timeoutMs has passed; true when
// everything finished. For tests and tools: it blocks, so the loop never calls it.
bool FinishAllWork(int timeoutMs);
