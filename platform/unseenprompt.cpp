#include "platform/unseenprompt.h"

Prompt::Answer UnseenPrompt::ask(const PromptRecord& question)
{
    Answer a;
    if (question.kind == PromptRecord::Message)
        a.button = Mb::firstButtonOf(question.style);
    return a;
}

void AskNobodyFromNow()
{
    // Never destroyed: the end through exit() asks after static objects made later are gone.
    static auto* nobody = new UnseenPrompt;
    setPrompts(nobody);
}
