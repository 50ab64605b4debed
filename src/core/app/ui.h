// What the core asks of a front end: message boxes, questions, input and
// progress. The desktop program shows real boxes on its GUI thread, the
// command line uses the terminal, tests use a script that records every box.
#pragma once

#include <string>
#include <vector>

namespace vexa::app {

class Ui {
  public:
    virtual ~Ui() = default;
    // Information box, title "_MSG_Title_Message".
    virtual void showInfo(const std::string& text) = 0;
    // Error box with the error icon, title "_MSG_Title_Error".
    virtual void showError(const std::string& text) = 0;
    // A box titled "_MSG_Title_Warn", with the error icon or with the
    // information icon. Front ends without titles show it as an error or an
    // information box.
    virtual void showWarning(const std::string& text, bool errorIcon) {
        if (errorIcon)
            showError(text);
        else
            showInfo(text);
    }
    // Question with OK and Cancel, Cancel preselected; true only for OK.
    virtual bool askOkCancel(const std::string& text) = 0;
    // A line of input; false when cancelled.
    virtual bool inputBox(const std::string& title, const std::string& prompt,
                          std::string& value) = 0;
    // Progress of a long action: done of total (total 0 = unknown); empty text
    // and done == total end it.
    virtual void progress(const std::string& /*text*/, long long /*done*/, long long /*total*/) {}
};

// A Ui that answers from a script and records every box; used by tests and
// by front ends that must not block.
class RecordingUi : public Ui {
  public:
    struct Box {
        std::string kind;  // "info", "error", "warning", "reminder", "ask", "input"
        std::string text;
    };
    void showInfo(const std::string& text) override { boxes.push_back({"info", text}); }
    void showError(const std::string& text) override { boxes.push_back({"error", text}); }
    // "warning": error icon, "reminder": information icon (both titled "_MSG_Title_Warn").
    void showWarning(const std::string& text, bool errorIcon) override {
        boxes.push_back({errorIcon ? "warning" : "reminder", text});
    }
    bool askOkCancel(const std::string& text) override {
        boxes.push_back({"ask", text});
        if (answers.empty())
            return defaultAnswer;
        const bool a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    bool inputBox(const std::string& /*title*/, const std::string& prompt,
                  std::string& value) override {
        boxes.push_back({"input", prompt});
        if (inputs.empty())
            return false;
        value = inputs.front();
        inputs.erase(inputs.begin());
        return true;
    }

    std::vector<Box> boxes;
    std::vector<bool> answers;  // consumed by askOkCancel, front first
    bool defaultAnswer = false;
    std::vector<std::string> inputs;
};

}  // namespace vexa::app
