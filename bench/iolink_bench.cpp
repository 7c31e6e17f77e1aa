// Latency of the IO board link through the real poll thread and a
// pseudo-terminal: from the board changing an input to InputEdge seeing it,
// and from SendOutputs to the "set outputs" command reaching the board.
#include "globals.h"
#include "ioboardsimulator.h"
#include "iocontroller.h"
#include "systemparam.h"
#include "testapp.h"

#include "benchmedian.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The destructor body stops the controller while the board and the parameters still exist. Members
// are then destroyed in reverse order, so io must stay declared last.
struct Link {
    Link()
    {
        EnsureCoreApplication();
        CreateProcessLocks();
        gSystemParam = &param;
        SetIOSerialPortPathForTest(board.DevicePath());
        io.Start();
    }
    ~Link() { io.StopForTest(); }
    SystemParam param;
    IoBoardSimulator board;
    IOController io;
};

Link& TheLink()
{
    // Built on first use and shared by both benchmarks, so one poll thread and one board serve the
    // whole run.
    static Link link;
    return link;
}

void BM_InputChangeToInputEdge(benchmark::State& state)
{
    Link& link = TheLink();
    std::vector<double> samples;
    for (auto _ : state) {
        link.board.SetInput(0, true);
        const auto start = Clock::now();
        while (!link.io.InputEdge(0)) {
        }
        const std::chrono::duration<double> took = Clock::now() - start;
        state.SetIterationTime(took.count());
        samples.push_back(took.count() * 1000.0);
        link.board.SetInput(0, false);
        // Waits for the level as well as the edge to clear; otherwise the next round could start
        // on a leftover of this one.
        while (link.io.InputEdge(0) || link.io.GetBit(0, 0)) {
        }
    }
    ReportMedian(state, samples);
}

void BM_SendOutputsToBoard(benchmark::State& state)
{
    Link& link = TheLink();
    std::vector<double> samples;
    int value = 0;
    for (auto _ : state) {
        // Alternates 32, 0, 32, so each round waits for a value that differs from the one before.
        value ^= 1 << 5;
        link.io.SetOutput(5, value != 0);
        // Cleared before the clock starts, so that an earlier command cannot satisfy the wait.
        link.board.ClearCommands();
        const auto start = Clock::now();
        link.io.SendOutputs();
        const IoBoardSimulator::Command c = link.board.WaitForCommand(
            [&](const IoBoardSimulator::Command& c) { return c.command == 1 && c.value == value; }, 2000);
        // Uses the command's own time stamp, which leaves the waiting thread's wake-up out of the
        // result.
        const std::chrono::duration<double> took = c.time - start;
        state.SetIterationTime(took.count());
        samples.push_back(took.count() * 1000.0);
    }
    ReportMedian(state, samples);
}

BENCHMARK(BM_InputChangeToInputEdge)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendOutputsToBoard)->UseManualTime()->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
