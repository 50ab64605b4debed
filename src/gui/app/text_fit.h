// Finds the texts a window does not show whole: a label, button, group-box
// title, label-style edit or list box whose text needs more room than it
// has, or that sticks out of the control it sits in, or that another control
// covers. The window tests run it over every window in every language they
// try; the screenshot tool runs it over every window it takes.
#pragma once

#include <string>
#include <vector>

class QWidget;

namespace vexa::gui {

// One line per cut text: "<object name> \"<text>\": <what is wrong>".
// Only controls visible in the window are looked at.
std::vector<std::string> findCutTexts(QWidget* window);

}  // namespace vexa::gui
