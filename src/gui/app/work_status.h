// The line of a window that shows what the device worker is doing ("Reading
// printer status …"), with a Cancel button (Esc) for a request the user may
// abandon: the connection test, the printer information and the status.
#pragma once

#include <QWidget>

#include "app/context.h"
#include "app/device_worker.h"

class QLabel;
class QPushButton;

namespace vexa::gui {

class WorkStatusLine final : public QWidget {
    Q_OBJECT
  public:
    WorkStatusLine(const app::Context& ctx, DeviceWorker& worker, QWidget* parent);

    QLabel* label() const { return label_; }
    QPushButton* cancelButton() const { return cancel_; }
    // The job the Cancel button abandons while it runs or waits (0: none,
    // the button is hidden). The button hides itself when the job ends.
    void offerCancel(DeviceWorker::JobId job);
    DeviceWorker::JobId offeredJob() const { return job_; }
    // Abandons the offered job (the button, Esc). Dropped: it never ran and
    // its done part will not run. Stopping: its done part will run with
    // cancelRequested(). NotFound: nothing was offered.
    DeviceWorker::CancelResult cancelOffered();
    // The button's text (the interface language may have changed).
    void loadTexts();
    // The smallest size that shows the longest text this line may show.
    QSize sizeHint() const override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  signals:
    // The offered job was dropped before it ran (its done part never comes).
    void jobDropped();

  private:
    void showTask(const QString& what);

    const app::Context& ctx_;
    DeviceWorker& worker_;
    QLabel* label_;
    QPushButton* cancel_;
    DeviceWorker::JobId job_ = 0;
};

}  // namespace vexa::gui
