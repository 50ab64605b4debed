/*
 * Holds the small helpers the download windows share: the locale's group separator reduced to one
 * byte, a timer-driven poller that passes a transfer's progress to a callback, the filler for the
 * stored-file list, and a plain open-file dialog.
 */
#include "downloads/download_support.h"

#include <QFileDialog>
#include <QLocale>
#include <QTreeWidget>

namespace vexa::gui {

char localeThousandsSeparator() {
    const QString sep = QLocale().groupSeparator();
    // Only a single printable ASCII character is returned as it is, for example '.'. A single
    // whitespace character becomes ' ', and anything else, such as an empty or longer separator,
    // falls back to ','.
    if (sep.size() == 1 && sep.at(0).unicode() > 0x20 && sep.at(0).unicode() < 0x7F)
        return static_cast<char>(sep.at(0).unicode());
    if (sep.size() == 1 && sep.at(0).isSpace())
        return ' ';
    return ',';
}

TransferProgressPoller::TransferProgressPoller(std::shared_ptr<downloads::TransferControl> control,
                                               Show show, QObject* parent)
    : QObject(parent), control_(std::move(control)), show_(std::move(show)) {
    // A tick every 20 ms calls show_ with the control's current progress.
    timer_.setInterval(20);
    connect(&timer_, &QTimer::timeout, this, &TransferProgressPoller::tick);
}

void TransferProgressPoller::start() {
    timer_.start();
}

void TransferProgressPoller::stop() {
    // Stopping an idle poller does nothing, so the final values are shown only once.
    if (!timer_.isActive())
        return;
    timer_.stop();
    // One more tick after stopping shows the counters as the transfer left them.
    tick();
}

void TransferProgressPoller::tick() {
    show_(control_->progress());
}

void fillStoredList(QTreeWidget* list, const std::vector<downloads::StoredEntry>& entries,
                    const QString& ramCaption, const QString& flashCaption) {
    // The list is cleared first, so each call replaces the previous entries.
    list->clear();
    for (const downloads::StoredEntry& e : entries) {
        auto* item = new QTreeWidgetItem(list);
        // Any storage other than Ram gets the flash caption.
        item->setText(0, e.storage == downloads::Storage::Ram ? ramCaption : flashCaption);
        item->setText(1, QString::fromStdString(e.name));
    }
}

QString chooseOpenFile(QWidget* parent, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
}

}  // namespace vexa::gui
