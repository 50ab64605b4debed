/*
 * Adds a print-position field to the stored-pictures window. The constructor appends it as one
 * more row of the picture pane. printPosition hands its text to the picture print, and loadTexts
 * sets its caption before the shared texts.
 */
#include "downloads/stored_pictures_position_window.h"

#include <QLabel>
#include <QLineEdit>

#include "app/ui_font.h"

namespace vexa::gui {

StoredPicturesPositionWindow::StoredPicturesPositionWindow(app::Context& ctx,
                                                           device::Transport& transport,
                                                           DeviceWorker& worker, QWidget* parent)
    : StoredPicturesWindow(ctx, transport, worker, parent, "TfrmDLFile_KT") {
    lblPrintImagePosition = new QLabel(this);
    lblPrintImagePosition->setObjectName("lblPrintImagePosition");
    edtPrintImagePosition = new QLineEdit("0", this);
    edtPrintImagePosition->setObjectName("edtPrintImagePosition");
    edtPrintImagePosition->setMaximumWidth(80);
    addPictureRow(lblPrintImagePosition, edtPrintImagePosition);
}

std::optional<std::string> StoredPicturesPositionWindow::printPosition() const {
    // The text is passed exactly as typed; an empty field gives an empty position, not none.
    return edtPrintImagePosition->text().toStdString();
}

void StoredPicturesPositionWindow::loadTexts() {
    lblPrintImagePosition->setText(formText(ctx(), "FormDLFile_lblPrintImagePosition"));
    StoredPicturesWindow::loadTexts();
}

}  // namespace vexa::gui
