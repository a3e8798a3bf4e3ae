#pragma once
// Test prompt: records every question and gives scripted answers in order. When the script
// runs dry a message gets its default button (the first one), an input or a picker gets
// Cancel.
#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

#include "platform/prompt.h"

class ScriptedPrompt : public Prompt {
public:
    std::vector<PromptRecord> asked;
    std::deque<int> answers;       // for message()
    std::deque<QString> texts;     // for input(), openFile(), saveFile(), folder()
    std::deque<QStringList> lists; // for openFiles()

    QStringList messageTexts() const;
    const PromptRecord& last() const { return asked.back(); }

protected:
    Answer ask(const PromptRecord& question) override;
};
