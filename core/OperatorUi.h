#pragma once
// Everything that would show the operator a window goes through this interface:
// the GUI answers with Qt dialogs, the CLI with terminal output, tests with a
// scripted fake that records what was shown.

#include <string>

class OperatorUi {
public:
    enum class Icon { None, Information, Warning, Error, Question };

    virtual ~OperatorUi() = default;
    // A modal message box with one OK button.
    virtual void message(const std::string& text, const std::string& caption, Icon icon) = 0;
    // A yes/no question; true for yes.
    virtual bool ask(const std::string& text, const std::string& caption) = 0;
    // A short beep (the design's measurement-error beep); no-op where there is no sound.
    virtual void beep(int frequencyHz, int durationMs) {}
};

// Discards everything: for headless runs where nothing may block.
class SilentOperatorUi final : public OperatorUi {
public:
    void message(const std::string&, const std::string&, Icon) override {}
    bool ask(const std::string&, const std::string&) override { return false; }
};
