// A command's view of the boxes the core shows: every box is passed on to
// the terminal Ui and error boxes are counted, so that a failure already
// reported is not reported twice; with keepInfo, information boxes are kept
// (for a JSON answer) instead of printed.
#pragma once

#include <string>
#include <vector>

#include "app/context.h"
#include "app/ui.h"

namespace vexa::cli {

class CountingUi final : public app::Ui {
  public:
    CountingUi(app::Ui& inner, bool keepInfo) : inner_(inner), keepInfo_(keepInfo) {}
    void showInfo(const std::string& text) override {
        if (keepInfo_)
            infos.push_back(text);
        else
            inner_.showInfo(text);
    }
    void showError(const std::string& text) override {
        ++errors;
        errorTexts.push_back(text);
        inner_.showError(text);
    }
    bool askOkCancel(const std::string& text) override { return inner_.askOkCancel(text); }
    bool inputBox(const std::string& title, const std::string& prompt,
                  std::string& value) override {
        return inner_.inputBox(title, prompt, value);
    }
    int errors = 0;
    std::vector<std::string> infos;
    std::vector<std::string> errorTexts;

  private:
    app::Ui& inner_;
    bool keepInfo_;
};

// The Ui of the context replaced for one command.
class UiSwap {
  public:
    UiSwap(app::Context& ctx, app::Ui& ui) : ctx_(ctx), saved_(ctx.ui()) { ctx.setUi(ui); }
    ~UiSwap() { ctx_.setUi(saved_); }
    UiSwap(const UiSwap&) = delete;
    UiSwap& operator=(const UiSwap&) = delete;

  private:
    app::Context& ctx_;
    app::Ui& saved_;
};

}  // namespace vexa::cli
