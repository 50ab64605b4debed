/*
 * The RFID settings dialog lets the user write data to a tag, read a tag of a given length, write
 * and then read, read and write transmit power, RSSI and, on models that allow it, a version, and
 * calibrate. Every printer action uses the single job slot job_. runJob and btnReadParaClick
 * refuse to start while it is set, disable the inputs, and run the work on the device worker
 * through a JobWaits that reports task text. When the job ends they clear job_, re-enable the
 * inputs, show results and notices only if it was not cancelled, and emit jobFinished. Closing or
 * destroying the window cancels a running job. Developer mode prefills the data field and shows
 * the side panel.
 */
#include "functions/rfid_settings_window.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "app/ui_font.h"
#include "app/window_fit.h"
#include "app/work_status.h"
#include "functions/worker_job.h"
#include "lang/language.h"

namespace vexa::gui {

namespace {

// Both the minimum size of the window and its design size.
constexpr int kMinWidth = 591;
constexpr int kMinHeight = 359;
// What developers find in the data field at first.
constexpr const char* kDeveloperData = "ABcd0123000043212222DCBA";

// The data field: digits and letters, letters in upper case as they are
// typed (the developer prefill may keep lower case).
class RfidDataValidator final : public QValidator {
  public:
    using QValidator::QValidator;
    // Accepts only ASCII digits and ASCII letters of either case; any other character rejects the
    // whole edit, and an empty field is Acceptable. For example "ab12" passes, while an
    // Arabic-Indic digit fails even though isDigit is true, because its code is 128 or above.
    // Upper-casing is done by the textEdited handler, which is why the developer prefill keeps its
    // lower case.
    State validate(QString& input, int&) const override {
        for (QChar c : input)
            if (!(c.isDigit() && c.unicode() < 128) &&
                !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
                return Invalid;
        return Acceptable;
    }
};

QLineEdit* edit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

// All buttons, including Close, get the same 90 by 28 minimum.
QPushButton* button(QWidget* parent, const char* name) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setMinimumSize(90, 28);
    return b;
}

QLabel* label(QWidget* parent, const char* name, const QString& text = {}) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

}  // namespace

QSize RfidSettingsWindow::designSize() {
    return {kMinWidth, kMinHeight};
}

RfidSettingsWindow::RfidSettingsWindow(app::Context& ctx, device::Transport& transport,
                                       DeviceWorker& worker, QWidget* parent)
    : QDialog(parent), ctx_(ctx), transport_(transport), worker_(worker) {
    setObjectName("TfrmRfidSet");
    lblRfidW = label(this, "lblRfidW");
    edtRfidW = edit(this, "edtRfidW");
    // The length cap comes from tools::kRfidMaxDataChars; the validator is parented to the edit
    // and deleted with it.
    edtRfidW->setMaxLength(tools::kRfidMaxDataChars);
    edtRfidW->setValidator(new RfidDataValidator(edtRfidW));
    lblRfidIpnutLen = label(this, "lblRfidIpnutLen");
    chkWR = new QCheckBox(this);
    chkWR->setObjectName("chkWR");
    btnRfidW = button(this, "btnRfidW");
    lblRfidRLen = label(this, "lblRfidRLen");
    edtRfidRLen = edit(this, "edtRfidRLen");
    // Digits only, but empty is allowed, so an empty or out-of-range length is refused later by
    // checkRfidReadLength.
    edtRfidRLen->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edtRfidRLen));
    edtRfidRLen->setMaximumWidth(60);
    lblRfidR = label(this, "lblRfidR");
    edtRfidR = edit(this, "edtRfidR");
    edtRfidR->setReadOnly(true);
    btnRfidR = button(this, "btnRfidR");
    lblTranPower = label(this, "lblTranPower");
    edtTranPower = edit(this, "edtTranPower");
    // The range labels are shown text only; the actual checks are checkRfidPower and checkRfidRssi
    // in writeSetting.
    Label1 = label(this, "Label1", "0-150");
    btnWTranPower = button(this, "btnWTranPower");
    lblRssiStrength = label(this, "lblRssiStrength");
    edtRssiStrength = edit(this, "edtRssiStrength");
    Label2 = label(this, "Label2", "0-255");
    btnWRssiStrength = button(this, "btnWRssiStrength");
    lblRfidVersion = label(this, "lblRfidVersion");
    edtRfidVersion = edit(this, "edtRfidVersion");
    btnWRfidVersion = button(this, "btnWRfidVersion");
    btnReadPara = button(this, "btnReadPara");
    btnRfidLearn = button(this, "btnRfidLearn");
    pnlC = new QWidget(this);
    pnlC->setObjectName("pnlC");
    // The filter lets a double click on the panel around Close toggle the hidden log.
    pnlC->installEventFilter(this);
    btnClose = button(pnlC, "btnClose");
    mmoInfo = new QPlainTextEdit(this);
    mmoInfo->setObjectName("mmoInfo");
    mmoInfo->setReadOnly(true);
    mmoInfo->hide();
    pnlSide = new QWidget(this);
    pnlSide->setObjectName("pnlSide");
    txtSupport_RfidVersion = label(pnlSide, "txtSupport_RfidVersion");
    txtSupport_RfidVersion->setWordWrap(true);
    status_ = new WorkStatusLine(ctx_, worker_, this);
    for (QLineEdit* e : {edtTranPower, edtRssiStrength})
        e->setMaximumWidth(80);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->addWidget(lblRfidW, 0, 0);
    grid->addWidget(edtRfidW, 0, 1, 1, 2);
    grid->addWidget(btnRfidW, 0, 3);
    grid->addWidget(lblRfidIpnutLen, 1, 1);
    grid->addWidget(chkWR, 1, 2);
    grid->addWidget(lblRfidRLen, 2, 0);
    grid->addWidget(edtRfidRLen, 2, 1, Qt::AlignLeft);
    grid->addWidget(lblRfidR, 3, 0);
    grid->addWidget(edtRfidR, 3, 1, 1, 2);
    grid->addWidget(btnRfidR, 3, 3);
    grid->addWidget(lblTranPower, 4, 0);
    grid->addWidget(edtTranPower, 4, 1, Qt::AlignLeft);
    grid->addWidget(Label1, 4, 2);
    grid->addWidget(btnWTranPower, 4, 3);
    grid->addWidget(lblRssiStrength, 5, 0);
    grid->addWidget(edtRssiStrength, 5, 1, Qt::AlignLeft);
    grid->addWidget(Label2, 5, 2);
    grid->addWidget(btnWRssiStrength, 5, 3);
    grid->addWidget(lblRfidVersion, 6, 0);
    grid->addWidget(edtRfidVersion, 6, 1, 1, 2);
    grid->addWidget(btnWRfidVersion, 6, 3);
    grid->setColumnStretch(2, 1);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    actions->addWidget(btnReadPara);
    actions->addWidget(btnRfidLearn);
    // The close button sits in the middle of its panel.
    auto* closeRow = new QHBoxLayout(pnlC);
    closeRow->setContentsMargins(0, 4, 0, 0);
    closeRow->addStretch(1);
    closeRow->addWidget(btnClose);
    closeRow->addStretch(1);
    auto* side = new QVBoxLayout(pnlSide);
    side->setContentsMargins(0, 0, 0, 0);
    side->addWidget(txtSupport_RfidVersion);
    side->addStretch(1);
    auto* main = new QVBoxLayout;
    main->addLayout(grid);
    main->addLayout(actions);
    // When the log is shown it takes the spare height; while hidden the window keeps its compact
    // layout.
    main->addWidget(mmoInfo, 1);
    main->addStretch(0);
    main->addWidget(status_);
    main->addWidget(pnlC);
    auto* page = new QHBoxLayout(this);
    page->setContentsMargins(16, 16, 16, 12);
    page->addLayout(main, 1);
    page->addWidget(pnlSide);

    // textEdited fires only for user edits, not for setText, so this handler does not call itself
    // again. setText moves the cursor to the end, so the position is restored: typing b into "A|C"
    // gives "ABC" with the cursor after B.
    connect(edtRfidW, &QLineEdit::textEdited, this, [this](const QString& text) {
        const int at = edtRfidW->cursorPosition();
        edtRfidW->setText(text.toUpper());
        edtRfidW->setCursorPosition(at);
    });
    // textChanged also fires for programmatic changes, so the length hint follows the developer
    // prefill as well.
    connect(edtRfidW, &QLineEdit::textChanged, this, [this] { updateHint(); });
    connect(btnRfidR, &QPushButton::clicked, this, &RfidSettingsWindow::btnRfidRClick);
    connect(btnRfidW, &QPushButton::clicked, this, &RfidSettingsWindow::btnRfidWClick);
    connect(btnReadPara, &QPushButton::clicked, this, &RfidSettingsWindow::btnReadParaClick);
    connect(btnWTranPower, &QPushButton::clicked, this, &RfidSettingsWindow::btnWTranPowerClick);
    connect(btnWRssiStrength, &QPushButton::clicked, this,
            &RfidSettingsWindow::btnWRssiStrengthClick);
    connect(btnWRfidVersion, &QPushButton::clicked, this,
            &RfidSettingsWindow::btnWRfidVersionClick);
    connect(btnRfidLearn, &QPushButton::clicked, this, &RfidSettingsWindow::btnRfidLearnClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    // A dropped job frees the slot and re-enables the inputs here; jobsDone_ and jobFinished are
    // left untouched on this path.
    connect(status_, &WorkStatusLine::jobDropped, this, [this] {
        job_ = 0;
        setBusy(false);
    });

    // The read length starts at tools::kRfidMaxLength.
    edtRfidRLen->setText(QString::number(tools::kRfidMaxLength));
    if (ctx_.developer.on())
        edtRfidW->setText(kDeveloperData);
    setMinimumSize(kMinWidth, kMinHeight);
    resize(kMinWidth, kMinHeight);
}

// A job still running when the window is destroyed is cancelled, so its finish handler is not left
// pointing at a window that is gone.
RfidSettingsWindow::~RfidSettingsWindow() {
    if (job_)
        worker_.cancel(job_);
}

void RfidSettingsWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    applyWindowIcon(this, ctx_);
    // The model is looked up on each show, so what the context names at that moment decides which
    // version controls appear.
    model_ = tools::rfidModelOf(ctx_);
    // The version can be written on the models that can set it; elsewhere
    // it is neither read nor written.
    edtRfidVersion->setReadOnly(!model_.versionSettable);
    btnWRfidVersion->setVisible(model_.versionSettable);
    // Cleared so a value from an earlier show is not left in a field that can no longer be
    // written.
    if (!model_.versionSettable)
        edtRfidVersion->clear();
    // The side page is for developers.
    pnlSide->setVisible(ctx_.developer.on());
    // The hint first: the window is fitted to the texts it shows.
    updateHint();
    loadTexts();
}

void RfidSettingsWindow::done(int result) {
    // Closed while the printer works: the job ends at its next pause.
    if (job_)
        worker_.cancel(job_);
    QDialog::done(result);
}

// Always passes the event on to the base handler, so the double click still reaches pnlC.
bool RfidSettingsWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pnlC && event->type() == QEvent::MouseButtonDblClick)
        mmoInfo->setVisible(!mmoInfo->isVisible());
    return QDialog::eventFilter(watched, event);
}

void RfidSettingsWindow::loadTexts() {
    auto text = [this](const char* key) {
        return QString::fromStdString(lang::loadedOrFormText(ctx_, key));
    };
    // The printer the window talks to is in its title.
    setWindowTitle(titleWithPrinter(text("Lang00010014"), printerLabel(ctx_)));
    lblRfidW->setText(text("Lang00010015"));
    chkWR->setText(text("Lang00010016"));
    lblRfidRLen->setText(text("Lang00010017"));
    lblRfidR->setText(text("Lang00010018"));
    lblTranPower->setText(text("Lang00010019"));
    lblRssiStrength->setText(text("Lang00010020"));
    // The four write buttons share one caption, and the two read buttons share another.
    for (QPushButton* b : {btnRfidW, btnWTranPower, btnWRssiStrength, btnWRfidVersion})
        b->setText(text("Lang00010021"));
    btnRfidR->setText(text("Lang00010022"));
    btnReadPara->setText(text("Lang00010022"));
    btnClose->setText(text("Lang00010023"));
    btnRfidLearn->setText(text("Lang00010025"));
    lblRfidVersion->setText(QString::fromStdString(lang::windowText(ctx_, "Lang_All_00210121_12")));
    // The note depends on model_, so loadTexts must run after showEvent has set it.
    const std::string note = lang::windowText(
        ctx_, model_.versionSettable ? "Lang_All_00010024_11" : "Lang_All_00010023_11");
    // Developers see the version caption and a colon before the note.
    txtSupport_RfidVersion->setText(QString::fromStdString(
        (ctx_.developer.on() ? lang::windowText(ctx_, "Lang_All_00210121_12") + ":"
                             : std::string()) +
        note));
    status_->loadTexts();
    applyUiFont(this, ctx_);
    fitToContent(this, designSize());
}

void RfidSettingsWindow::updateHint() {
    lblRfidIpnutLen->setText(
        QString::fromStdString(tools::rfidLengthHint(ctx_, edtRfidW->text().toStdString())));
}

// The count is taken before add. When log_ already holds more than 1000 lines, the memo is emptied
// before the line returned by add is appended.
void RfidSettingsWindow::addLog(const std::string& text) {
    const bool cleared = log_.lines().size() > 1000;
    const std::string line = log_.add(text);
    if (cleared)
        mmoInfo->clear();
    mmoInfo->appendPlainText(QString::fromStdString(line));
}

// Close and the log are not in the list, so the window can still be closed while busy, which
// cancels the job.
void RfidSettingsWindow::setBusy(bool busy) {
    for (QWidget* w : std::initializer_list<QWidget*>{
             btnRfidW, btnRfidR, btnReadPara, btnWTranPower, btnWRssiStrength, btnWRfidVersion,
             btnRfidLearn, edtRfidW, edtRfidRLen, edtTranPower, edtRssiStrength, chkWR})
        w->setEnabled(!busy);
    setCursor(busy ? Qt::BusyCursor : Qt::ArrowCursor);
}

// Only one job at a time: a call made while job_ is set returns without a word.
void RfidSettingsWindow::runJob(std::function<tools::RfidResult(device::JobWaits&)> job,
                                std::function<void(const tools::RfidResult&)> shown) {
    if (job_)
        return;
    setBusy(true);
    // The work captures the transport and worker by pointer, not this, so the code run on the
    // worker does not touch the window's widgets.
    device::Transport* t = &transport_;
    DeviceWorker* worker = &worker_;
    job_ = runOnWorker<tools::RfidResult>(
        worker_, this,
        [t, worker, job = std::move(job)] {
            // Each waiting step of the job reports its task text through the worker, for the
            // status line to show.
            device::JobWaits waits(*t, [worker](const std::string& s) { worker->reportTask(s); });
            return job(waits);
        },
        [this, shown = std::move(shown)](tools::RfidResult& r, bool cancelled) {
            // The slot is freed and the inputs enabled before shown runs, and jobFinished comes
            // last, after the notices.
            job_ = 0;
            ++jobsDone_;
            setBusy(false);
            status_->offerCancel(0);
            if (!cancelled) {
                shown(r);
                app::showNotices(ctx_.ui(), r.notices);
            }
            emit jobFinished();
        },
        ctx_.text("_Busy_Working"));
    // Cancel is offered for the job just started; the finish handler withdraws it with
    // offerCancel(0).
    status_->offerCancel(job_);
}

void RfidSettingsWindow::btnRfidRClick() {
    const tools::CheckedNumber length =
        tools::checkRfidReadLength(ctx_, edtRfidRLen->text().toStdString());
    // A refused length shows its notice and starts no job; the old result stays in the field.
    if (!length.value) {
        app::showNotices(ctx_.ui(), {length.refusal});
        return;
    }
    // Cleared before the read, so a read that returns no data leaves the field empty.
    edtRfidR->clear();
    const int n = *length.value;
    runJob([n](device::JobWaits& waits) { return tools::rfidRead(waits, n); },
           [this](const tools::RfidResult& r) {
               if (r.data) {
                   edtRfidR->setText(QString::fromStdString(*r.data));
                   addLog(*r.data);
               }
           });
}

void RfidSettingsWindow::btnRfidWClick() {
    updateHint();
    const std::string data = edtRfidW->text().toStdString();
    // A plain write needs no read length; its reply, if there is one, goes only to the log.
    if (!chkWR->isChecked()) {
        runJob([data](device::JobWaits& waits) { return tools::rfidWrite(waits, data); },
               [this](const tools::RfidResult& r) {
                   if (!r.reply.empty())
                       addLog(r.reply);
               });
        return;
    }
    // Write-then-read checks the length as a read does, before any printer work starts.
    const tools::CheckedNumber length =
        tools::checkRfidReadLength(ctx_, edtRfidRLen->text().toStdString());
    if (!length.value) {
        app::showNotices(ctx_.ui(), {length.refusal});
        return;
    }
    edtRfidR->clear();
    const int n = *length.value;
    runJob([data, n](device::JobWaits& waits) { return tools::rfidWriteRead(waits, data, n); },
           [this](const tools::RfidResult& r) {
               if (r.data) {
                   edtRfidR->setText(QString::fromStdString(*r.data));
                   addLog(*r.data);
               }
           });
}

// Follows the same steps as runJob, but for a result of type RfidSettings.
void RfidSettingsWindow::btnReadParaClick() {
    if (job_)
        return;
    setBusy(true);
    device::Transport* t = &transport_;
    DeviceWorker* worker = &worker_;
    job_ = runOnWorker<tools::RfidSettings>(
        worker_, this,
        [t, worker] {
            device::JobWaits waits(*t, [worker](const std::string& s) { worker->reportTask(s); });
            return tools::readRfidSettings(waits);
        },
        [this](tools::RfidSettings& s, bool cancelled) {
            job_ = 0;
            ++jobsDone_;
            setBusy(false);
            status_->offerCancel(0);
            if (!cancelled) {
                // The fields are filled only when the port opened, and the version only when the
                // reply carries one; notices are shown either way.
                if (s.opened) {
                    edtTranPower->setText(QString::fromStdString(s.power));
                    edtRssiStrength->setText(QString::fromStdString(s.rssi));
                    if (s.version)
                        edtRfidVersion->setText(QString::fromStdString(*s.version));
                }
                app::showNotices(ctx_.ui(), s.notices);
            }
            emit jobFinished();
        },
        ctx_.text("_Busy_ReadParams"));
    status_->offerCancel(job_);
}

void RfidSettingsWindow::writeSetting(tools::RfidSetting setting, QLineEdit* box) {
    const std::string value = box->text().toStdString();
    // The version is sent as typed; power and RSSI must pass their range check first.
    if (setting != tools::RfidSetting::Version) {
        // Checked before anything is sent; the range message is a box of its own.
        const tools::CheckedNumber c = setting == tools::RfidSetting::Power
                                           ? tools::checkRfidPower(ctx_, value)
                                           : tools::checkRfidRssi(ctx_, value);
        if (!c.value) {
            app::showNotices(ctx_.ui(), {c.refusal});
            return;
        }
    }
    // The result handler is empty; only the notices that runJob shows tell how the write went.
    runJob(
        [setting, value](device::JobWaits& waits) { return tools::rfidSet(waits, setting, value); },
        [](const tools::RfidResult&) {});
}

void RfidSettingsWindow::btnWTranPowerClick() {
    writeSetting(tools::RfidSetting::Power, edtTranPower);
}

void RfidSettingsWindow::btnWRssiStrengthClick() {
    writeSetting(tools::RfidSetting::Rssi, edtRssiStrength);
}

void RfidSettingsWindow::btnWRfidVersionClick() {
    writeSetting(tools::RfidSetting::Version, edtRfidVersion);
}

void RfidSettingsWindow::btnRfidLearnClick() {
    // Calibration takes no input and shows nothing but its notices.
    runJob([](device::JobWaits& waits) { return tools::rfidCalibrate(waits); },
           [](const tools::RfidResult&) {});
}

}  // namespace vexa::gui
