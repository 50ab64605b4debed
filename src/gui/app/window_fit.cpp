/*
 * Raises a window's minimum to its design size or its layout's need, whichever is larger, and
 * grows a smaller window.
 */
#include "app/window_fit.h"

#include <QLayout>
#include <QWidget>

namespace vexa::gui {

void fitToContent(QWidget* window, QSize designSize) {
    QSize need = designSize;
    if (QLayout* layout = window->layout()) {
        // Recomputed first, so new texts count.
        layout->invalidate();
        layout->activate();
        need = need.expandedTo(layout->totalMinimumSize());
    }
    window->setMinimumSize(need);
    if (window->width() < need.width() || window->height() < need.height())
        window->resize(window->size().expandedTo(need));
}

}  // namespace vexa::gui
