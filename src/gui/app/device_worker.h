// One worker thread for device work: jobs run one at a time, in the order
// posted; each job's "done" part runs afterwards on the GUI thread. The
// windows stay painted and responsive while a printer is slow or silent.
#pragma once

#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>

namespace vexa::gui {

class DeviceWorker final : public QObject {
    Q_OBJECT
  public:
    explicit DeviceWorker(QObject* parent = nullptr);
    ~DeviceWorker() override;

    void post(std::function<void()> job, std::function<void()> done = {});
    bool busy() const { return pending_.load() > 0; }
    // Runs the GUI event loop until every posted job and its done part ran.
    void waitIdle();

  signals:
    void busyChanged(bool busy);

  private:
    QThread thread_;
    QObject* context_;  // lives on the worker thread
    std::atomic<int> pending_{0};
};

}  // namespace vexa::gui
