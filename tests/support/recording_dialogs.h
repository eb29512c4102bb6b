#pragma once

#include "platform/user_dialogs.h"

#include <deque>
#include <optional>
#include <vector>

namespace test_support {

// UserDialogs for tests: records every message and prompt, answers prompts
// and file dialogs from scripts (an empty script answers "cancel").
class RecordingDialogs final : public platform::UserDialogs {
public:
    struct Message {
        QString text;
        QString caption;
        platform::MessageIcon icon;
    };
    struct PromptCall {
        QString caption;
        QString label;
        QString initialText;
    };

    void Message(const QString& text, const QString& caption, platform::MessageIcon icon) override;
    std::optional<QString> Prompt(const QString& caption, const QString& label,
                                  const QString& initialText) override;
    bool Execute(platform::FileDialogSettings& dialog) override;

    // Next prompt answers: a text, or nullopt for Cancel.
    void AnswerPrompt(std::optional<QString> answer) { promptAnswers_.push_back(std::move(answer)); }
    // Next file dialog answers: a file name, or nullopt for Cancel.
    void AnswerFileDialog(std::optional<QString> fileName, int filterIndex = 0)
    {
        fileAnswers_.push_back({std::move(fileName), filterIndex});
    }

    std::vector<struct Message> messages;
    std::vector<PromptCall> prompts;
    std::vector<platform::FileDialogSettings> fileDialogs;  // as shown

private:
    struct FileAnswer {
        std::optional<QString> fileName;
        int filterIndex;
    };
    std::deque<std::optional<QString>> promptAnswers_;
    std::deque<FileAnswer> fileAnswers_;
};

}  // namespace test_support
