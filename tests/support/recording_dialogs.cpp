/*
 * Each call is appended to its public record first, then the next scripted answer, if any, is
 * taken from the front of its queue, so answers come out in the order they were queued.
 */
#include "support/recording_dialogs.h"

namespace test_support {

void RecordingDialogs::Message(const QString& text, const QString& caption, platform::MessageIcon icon)
{
    messages.push_back({text, caption, icon});
}

std::optional<QString> RecordingDialogs::Prompt(const QString& caption, const QString& label,
                                                const QString& initialText)
{
    prompts.push_back({caption, label, initialText});
    if (promptAnswers_.empty()) return std::nullopt;
    auto answer = std::move(promptAnswers_.front());
    promptAnswers_.pop_front();
    return answer;
}

// The settings are stored before any answer is written into them, so fileDialogs keeps the dialog
// as the caller opened it.
bool RecordingDialogs::Execute(platform::FileDialogSettings& dialog)
{
    fileDialogs.push_back(dialog);
    if (fileAnswers_.empty()) return false;
    FileAnswer answer = std::move(fileAnswers_.front());
    fileAnswers_.pop_front();
    if (!answer.fileName) return false;
    dialog.fileName = *answer.fileName;
    // A filter index of 0 leaves the caller's filter choice unchanged.
    if (answer.filterIndex > 0) dialog.filterIndex = answer.filterIndex;
    return true;
}

}  // namespace test_support
