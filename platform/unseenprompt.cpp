#include "platform/unseenprompt.h"

#include <iterator>

Prompt::Answer UnseenPrompt::ask(const PromptRecord& question)
{
    // A message's first button: the one a box has in focus when it shows.
    static constexpr int kFirst[] = {Mb::OK, Mb::OK, Mb::Abort, Mb::Yes, Mb::Yes, Mb::Retry};
    Answer a;
    if (question.kind == PromptRecord::Message) {
        const int buttons = Mb::buttonsOf(question.style);
        a.button = buttons < int(std::size(kFirst)) ? kFirst[buttons] : Mb::OK;
    }
    return a;
}

void AskNobodyFromNow()
{
    // Never destroyed: the end through exit() asks after static objects made later are gone.
    static auto* nobody = new UnseenPrompt;
    setPrompts(nobody);
}
