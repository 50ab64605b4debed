// Windows that fit their content and can grow: a window's design size is the
// smallest it may be, and texts of another language or longer values make
// that smallest size larger.
#pragma once

#include <QSize>

class QWidget;

namespace vexa::gui {

// For a window with a layout: its minimum becomes the design size or what
// the layout needs, whichever is larger in each direction; a window smaller
// than that grows. Call it after every change of texts.
void fitToContent(QWidget* window, QSize designSize);

}  // namespace vexa::gui
