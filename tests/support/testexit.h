#pragma once
// The end of the program for tests: throws, so that the code after an "end the program"
// never runs, and counts the calls.
#include "platform/services.h"

// Thrown by TestExit. Deliberately not derived from std::exception: error traps must not
// swallow it.
struct ProgramEnded {
    int code = 0;
};

class TestExit : public ExitSeam {
public:
    int calls = 0;
    [[noreturn]] void endProgram(int code) override
    {
        ++calls;
        throw ProgramEnded{code};
    }
};
