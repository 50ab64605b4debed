#include "app/work_status.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

#include "app/ui_font.h"

namespace vexa::gui {

WorkStatusLine::WorkStatusLine(const app::Context& ctx, DeviceWorker& worker, QWidget* parent)
    : QWidget(parent), ctx_(ctx), worker_(worker) {
    setObjectName("pnlWorkStatus");
    label_ = new QLabel(this);
    label_->setObjectName("lblBusyStatus");
    // A long task text (a long address) is cut at the end, never wraps.
    label_->setMinimumWidth(0);
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    cancel_ = new QPushButton(this);
    cancel_->setObjectName("btnCancelWork");
    cancel_->setShortcut(Qt::Key_Escape);
    cancel_->hide();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(label_, 1);
    row->addWidget(cancel_);
    connect(&worker_, &DeviceWorker::taskChanged, this, &WorkStatusLine::showTask);
    // Esc in the window cancels the offered job before the window itself
    // sees it (a dialog would close on it); the button's shortcut does the
    // same where the window manager routes shortcuts.
    if (parent)
        parent->window()->installEventFilter(this);
    connect(cancel_, &QPushButton::clicked, this, [this] { cancelOffered(); });
    showTask(QString::fromStdString(worker_.currentTask()));
    loadTexts();
}

void WorkStatusLine::loadTexts() {
    cancel_->setText(loadedText(ctx_, "_Cancel"));
}

QSize WorkStatusLine::sizeHint() const {
    const QSize button = cancel_->sizeHint();
    return {label_->sizeHint().width() + button.width(),
            std::max(button.height(), label_->sizeHint().height())};
}

void WorkStatusLine::offerCancel(DeviceWorker::JobId job) {
    job_ = job;
    cancel_->setVisible(job != 0);
    cancel_->setEnabled(true);
}

DeviceWorker::CancelResult WorkStatusLine::cancelOffered() {
    if (job_ == 0)
        return DeviceWorker::CancelResult::NotFound;
    const auto result = worker_.cancel(job_);
    // Pressed once: the printer is let go; the line says so until the job ends.
    cancel_->setEnabled(false);
    if (result == DeviceWorker::CancelResult::Dropped) {
        job_ = 0;
        cancel_->hide();
        emit jobDropped();
    }
    return result;
}

bool WorkStatusLine::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && job_ != 0 && cancel_->isVisible() &&
        cancel_->isEnabled() && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        cancelOffered();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void WorkStatusLine::showTask(const QString& what) {
    // The full text is at hand when the line is too short for it.
    label_->setText(what);
    label_->setToolTip(what);
    // The worker is idle: whatever was offered is over.
    if (what.isEmpty() && !worker_.busy()) {
        job_ = 0;
        cancel_->hide();
    }
}

}  // namespace vexa::gui
