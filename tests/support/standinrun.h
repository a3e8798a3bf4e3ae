#pragma once
// A run of the kind given, held by the registry of live runs (jobs/runs.h) from its making
// to its end: the run flags read it as a live run (ConversionRunning 1 for any kind but
// Other) without a job doing anything. The program's end stopping it only counts the stop.
#include "jobs/runs.h"

class StandInRun : public LiveRun {
public:
    explicit StandInRun(RunKind kind = RunKind::Encode) : LiveRun(kind) { Runs::add(*this); }
    void stopNow() override { ++stops; }
    int stops = 0;
};
