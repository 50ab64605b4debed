// An operation's notices on the terminal, as the terminal shows boxes:
// errors and warnings on standard error, the others on standard output.
// With keepInfo (a JSON answer) the information notices are kept for the
// document instead of printed.
#pragma once

#include <string>
#include <vector>

#include "app/notice.h"
#include "app/ui.h"

namespace vexa::cli {

class NoticeOutput {
  public:
    NoticeOutput(app::Ui& ui, bool keepInfo) : ui_(ui), keepInfo_(keepInfo) {}

    void print(const app::Notices& notices) {
        for (const app::Notice& n : notices) {
            if (app::isFailure(n.kind)) {
                ++errors;
                errorTexts.push_back(n.text);
            } else if (keepInfo_) {
                infos.push_back(n.text);
                continue;
            }
            app::showNotices(ui_, {n});
        }
    }

    int errors = 0;
    std::vector<std::string> infos;
    std::vector<std::string> errorTexts;

  private:
    app::Ui& ui_;
    bool keepInfo_;
};

}  // namespace vexa::cli
