#pragma once
// Helpers shared by the CD tests: a recording audio output paced by the manual clock.
// Waits for worker threads use pumpUntil.
#include "pump.h"
#include "recordingsink.h"
