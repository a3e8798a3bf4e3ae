/*
 * Answers each question from the queue kept for its kind and records it in asked, so a test can
 * check later what was asked; when that queue is empty a message gets its style's first button and
 * other kinds get empty texts.
 */
#include "scriptedprompt.h"

Prompt::Answer ScriptedPrompt::ask(const PromptRecord& q)
{
    asked.push_back(q);
    Answer a;
    if (q.kind == PromptRecord::Message) {
        a.button = Mb::firstButtonOf(q.style);
        if (!answers.empty()) {
            a.button = answers.front();
            answers.pop_front();
        }
    } else if (q.kind == PromptRecord::OpenFiles) {
        if (!lists.empty()) {
            a.texts = lists.front();
            lists.pop_front();
        }
    } else if (!texts.empty()) {
        // Inputs and single file or folder pickers all draw from the one texts queue, one entry
        // per question, each wrapped as a one-item list.
        a.texts = QStringList{texts.front()};
        texts.pop_front();
    }
    return a;
}

QStringList ScriptedPrompt::messageTexts() const
{
    QStringList out;
    for (const auto& r : asked)
        if (r.kind == PromptRecord::Message)
            out << r.text;
    return out;
}
