#pragma once
// The end nobody watches (a signal, the session's end, a lost display): every question gets
// its default answer unseen, a message its first button and any other question Cancel; what
// failed is in the error log. The program's end (platform/programend.h) puts it in place of
// every other prompt.
#include "platform/prompt.h"

class UnseenPrompt : public Prompt {
protected:
    Answer ask(const PromptRecord& question) override;
};

// From now on every question goes to an UnseenPrompt: the program ends unwatched.
void AskNobodyFromNow();
