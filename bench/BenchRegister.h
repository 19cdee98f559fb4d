// Registering a benchmark case the way every program here does: milliseconds of real time, and
// a failure of the case (an exception from its body) marked as its error instead of ending the run.
#pragma once

#include <benchmark/benchmark.h>

#include <exception>
#include <string>

template <class Body>
void RegisterCase(const std::string& Name, Body Run) {
  benchmark::RegisterBenchmark(Name.c_str(),
                               [Run](benchmark::State& S) {
                                 try {
                                   Run(S);
                                 } catch (const std::exception& E) {
                                   S.SkipWithError(E.what());
                                 }
                               })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}
