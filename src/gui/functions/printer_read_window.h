// A window that reads from the selected printer on the device worker when it
// is shown (the printer information, the printer status): while the read
// runs the window's status line says so and offers Cancel (also Esc);
// closing the window abandons the read as well. An abandoned read lets the
// printer go at once, and what it may have read is dropped.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "app/context.h"
#include "app/device_worker.h"
#include "device/transport.h"

namespace vexa::gui {

class WorkStatusLine;

class PrinterReadWindow : public QDialog {
    Q_OBJECT
  public:
    ~PrinterReadWindow() override;

    // True while a read runs (or waits to run).
    bool reading() const { return reading_; }
    // Number of reads that finished (or were cancelled) since the window was created.
    int readsDone() const { return readsDone_; }
    // Abandons the running read (the Cancel button).
    void cancelRead();

  signals:
    void readFinished();

  protected:
    PrinterReadWindow(app::Context& ctx, device::Transport& transport, DeviceWorker& worker,
                      QWidget* parent);

    // Starts `read(transport)` on the worker unless a read runs (false);
    // `show(result, cancelled)` shows it once it is over. A read abandoned
    // before it ran shows a default result, cancelled.
    template <typename Read, typename Show>
    bool startRead(Read read, Show show, const std::string& what);

    void done(int result) override;
    WorkStatusLine* statusLine() const { return status_; }

    app::Context& ctx_;

  private:
    void offerCancel(DeviceWorker::JobId job);
    // The read is over: the window's own showing runs between this and
    // readShown().
    void readEnded();
    void readShown();

    device::Transport& transport_;
    DeviceWorker& worker_;
    WorkStatusLine* status_;
    bool reading_ = false;
    int readsDone_ = 0;
    // What a read abandoned before it ran shows.
    std::function<void()> showDropped_;
};

template <typename Read, typename Show>
bool PrinterReadWindow::startRead(Read read, Show show, const std::string& what) {
    using Result = std::invoke_result_t<Read&, device::Transport&>;
    if (reading_)
        return false;
    reading_ = true;
    showDropped_ = [this, show] {
        readEnded();
        show(Result{}, true);
        readShown();
    };
    device::Transport* t = &transport_;
    const DeviceWorker::JobId job = worker_.run(
        this, [t, read = std::move(read)] { return read(*t); },
        [this, show = std::move(show)](Result result, bool cancelled) {
            readEnded();
            show(std::move(result), cancelled);
            readShown();
        },
        what);
    offerCancel(job);
    return true;
}

}  // namespace vexa::gui
