/*
 * A dialog that sends raw commands typed on five pages to the printer and shows the reply, with
 * the pages in text or hexadecimal form. A CommandTestSession is created on the device worker the
 * first time the dialog shows. Every send, read and repeated send is then a job posted through
 * runOnWorker, and job_ holds its id so that only one runs at a time and it can be cancelled. A
 * single send may leave the port open (portHeld_), and a notice box is shown only after the port
 * has been closed, either inside the job or through showSafely. Repeated sending reports each tick
 * back through the worker's progress call, and endJob resets the buttons and state for every
 * finished or dropped job.
 */
#include "functions/command_test_window.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/text_utils.h"
#include "app/ui_font.h"
#include "app/window_fit.h"
#include "app/work_status.h"
#include "commands/key_value.h"
#include "functions/worker_job.h"
#include "tools/command_text.h"

namespace vexa::gui {

namespace {

constexpr int kDesignWidth = 640;
constexpr int kDesignHeight = 520;

// What one job of the window did.
struct CommandJob {
    bool open = false;  // the port is held open afterwards
    // The bytes read after the send; empty when no read was asked for or nothing arrived.
    Bytes reply;
    // True only when the send succeeded; it drives the sent tip and the sent signal.
    bool wrote = false;
    app::Notices notices;
};

QLineEdit* numberBox(QWidget* parent, const char* name, const QString& text, int digits) {
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(name);
    // Accepts from none up to digits decimal digits: with digits 3, "256" passes but "2560" and
    // "-1" do not. An empty box also passes, so callers normalise the text through the check
    // functions.
    e->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QString("[0-9]{0,%1}").arg(digits)), e));
    e->setMaxLength(digits);
    e->setMaximumWidth(90);
    return e;
}

// Keys a hexadecimal page takes: digits, A-F, a-f, blank and the editing keys.
bool hexKey(const QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Tab:
            return true;
        default:
            break;
    }
    // Modified keys pass so that copy, paste and select all keep working.
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return true;  // shortcuts (copy, paste, select all)
    const QString t = e->text();
    // Keys that produce no text, such as Shift alone, pass.
    if (t.isEmpty())
        return true;
    // One character outside hex digits and blank rejects the whole key event.
    for (QChar c : t)
        if (!(c.isDigit() || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') || c == ' '))
            return false;
    return true;
}

}  // namespace

CommandTestWindow::CommandTestWindow(app::Context& ctx, device::Transport& transport,
                                     DeviceWorker& worker, QWidget* parent)
    : QDialog(parent), ctx_(ctx), transport_(transport), worker_(worker) {
    setObjectName("T_frmCommandTest");
    txtLoadFileName = new QLineEdit(this);
    txtLoadFileName->setObjectName("txtLoadFileName");
    txtLoadFileName->setReadOnly(true);
    btnLoadFile = new QPushButton(this);
    btnLoadFile->setObjectName("btnLoadFile");
    tabCommandPages = new QTabWidget(this);
    tabCommandPages->setObjectName("tabCommandPages");
    PopMenu = new QMenu(this);
    PopMenu->setObjectName("PopMenu");
    QAction* N1 = PopMenu->addAction(QString());
    N1->setObjectName("N1");
    QAction* N2 = PopMenu->addAction(QString());
    N2->setObjectName("N2");
    // Exactly five pages; pages_ holds them at indexes 0 to 4, which activePage relies on.
    for (int i = 0; i < 5; ++i) {
        auto* tab = new QWidget(tabCommandPages);
        tab->setObjectName(QString("P%1").arg(i + 1));
        auto* edit = new QPlainTextEdit(tab);
        edit->setObjectName(QString("RE%1").arg(i + 1));
        edit->setContextMenuPolicy(Qt::CustomContextMenu);
        // The dialog's eventFilter screens key presses on each page while hex mode is on.
        edit->installEventFilter(this);
        connect(edit, &QWidget::customContextMenuRequested, this,
                [this, edit](const QPoint& at) { PopMenu->popup(edit->mapToGlobal(at)); });
        auto* l = new QVBoxLayout(tab);
        l->setContentsMargins(2, 2, 2, 2);
        l->addWidget(edit);
        tabCommandPages->addTab(tab, QString::number(i + 1));
        pages_[i] = edit;
    }
    // Copy and paste act on the page of the current tab.
    connect(N1, &QAction::triggered, this, [this] { activePage()->copy(); });
    connect(N2, &QAction::triggered, this, [this] { activePage()->paste(); });

    gpbDataType = new QGroupBox(this);
    gpbDataType->setObjectName("gpbDataType");
    rdoChar = new QRadioButton(gpbDataType);
    rdoChar->setObjectName("rdoChar");
    rdoHex = new QRadioButton(gpbDataType);
    rdoHex->setObjectName("rdoHex");
    // Hexadecimal is the starting mode.
    rdoHex->setChecked(true);
    auto* types = new QHBoxLayout(gpbDataType);
    types->addWidget(rdoChar);
    types->addWidget(rdoHex);

    chkRecycle = new QCheckBox(this);
    chkRecycle->setObjectName("chkRecycle");
    lblRecycleTimes = new QLabel(this);
    lblRecycleTimes->setObjectName("lblRecycleTimes");
    lblRecycleTerTime = new QLabel(this);
    lblRecycleTerTime->setObjectName("lblRecycleTerTime");
    txtSleepTime = numberBox(this, "txtSleepTime", "1000", 6);
    // The interval is editable only while repeating is checked and no repeat is running.
    txtSleepTime->setEnabled(false);
    Label4 = new QLabel("(>100ms)", this);
    Label4->setObjectName("Label4");
    chkSendAndRead = new QCheckBox(this);
    chkSendAndRead->setObjectName("chkSendAndRead");
    lblReadDataLen = new QLabel(this);
    lblReadDataLen->setObjectName("lblReadDataLen");
    txtReadLen = numberBox(this, "txtReadLen", "256", 3);
    btnSend = new QPushButton(this);
    btnSend->setObjectName("btnSend");
    lblSendTip = new QLabel(this);
    lblSendTip->setObjectName("lblSendTip");
    lblSendTip->hide();
    timHintTip = new QTimer(this);
    timHintTip->setObjectName("timHintTip");
    timHintTip->setSingleShot(true);
    timHintTip->setInterval(3000);
    lblReadData = new QLabel(this);
    lblReadData->setObjectName("lblReadData");
    txtReadData = new QPlainTextEdit(this);
    txtReadData->setObjectName("txtReadData");
    txtReadData->setReadOnly(true);
    btnReadData = new QPushButton(this);
    btnReadData->setObjectName("btnReadData");
    btnClearCurTab = new QPushButton(this);
    btnClearCurTab->setObjectName("btnClearCurTab");
    btnClearAllTab = new QPushButton(this);
    btnClearAllTab->setObjectName("btnClearAllTab");
    btnClose = new QPushButton(this);
    btnClose->setObjectName("btnClose");
    status_ = new WorkStatusLine(ctx_, worker_, this);
    for (QPushButton* b : {btnSend, btnReadData, btnClearCurTab, btnClearAllTab, btnClose})
        b->setMinimumSize(100, 30);

    auto* file = new QHBoxLayout;
    file->addWidget(txtLoadFileName, 1);
    file->addWidget(btnLoadFile);
    auto* options = new QGridLayout;
    options->addWidget(gpbDataType, 0, 0, 2, 1);
    options->addWidget(chkRecycle, 0, 1);
    options->addWidget(lblRecycleTimes, 0, 2);
    options->addWidget(lblRecycleTerTime, 0, 3);
    options->addWidget(txtSleepTime, 0, 4);
    options->addWidget(Label4, 0, 5);
    options->addWidget(chkSendAndRead, 1, 1);
    options->addWidget(lblReadDataLen, 1, 3);
    options->addWidget(txtReadLen, 1, 4);
    options->setColumnStretch(6, 1);
    auto* send = new QHBoxLayout;
    send->addWidget(lblSendTip);
    send->addStretch(1);
    send->addWidget(btnClearCurTab);
    send->addWidget(btnClearAllTab);
    send->addWidget(btnSend);
    auto* read = new QHBoxLayout;
    read->addWidget(lblReadData);
    read->addStretch(1);
    read->addWidget(btnReadData);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(status_, 1);
    bottom->addWidget(btnClose);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->addLayout(file);
    page->addWidget(tabCommandPages, 3);
    page->addLayout(options);
    page->addLayout(send);
    page->addLayout(read);
    page->addWidget(txtReadData, 2);
    page->addLayout(bottom);

    connect(btnLoadFile, &QPushButton::clicked, this, &CommandTestWindow::btnLoadFileClick);
    connect(rdoChar, &QRadioButton::toggled, this, [this] { switchDataType(); });
    connect(chkRecycle, &QCheckBox::toggled, this,
            [this](bool on) { txtSleepTime->setEnabled(on && !repeating_); });
    connect(txtSleepTime, &QLineEdit::editingFinished, this, [this] {
        // The box is replaced by the normalised value, so it always shows what a send would use.
        txtSleepTime->setText(QString::fromStdString(
            tools::checkSendInterval(txtSleepTime->text().toStdString()).text));
    });
    connect(txtReadLen, &QLineEdit::editingFinished, this, [this] {
        txtReadLen->setText(
            QString::fromStdString(tools::checkReadLength(txtReadLen->text().toStdString()).text));
    });
    connect(btnSend, &QPushButton::clicked, this, &CommandTestWindow::btnSendClick);
    connect(timHintTip, &QTimer::timeout, lblSendTip, &QLabel::hide);
    connect(btnReadData, &QPushButton::clicked, this, &CommandTestWindow::btnReadDataClick);
    connect(btnClearCurTab, &QPushButton::clicked, this, [this] {
        activePage()->clear();
        txtReadData->clear();
    });
    connect(btnClearAllTab, &QPushButton::clicked, this, [this] {
        for (QPlainTextEdit* p : pages_)
            p->clear();
        txtReadData->clear();
    });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    // A job dropped from the status line ends as if it had finished, so the buttons come back.
    connect(status_, &WorkStatusLine::jobDropped, this, [this] { endJob(); });
    resize(kDesignWidth, kDesignHeight);
}

CommandTestWindow::~CommandTestWindow() {
    // The running job is cancelled; the session pointer is moved out so the posted lambda holds it
    // until the close has run.
    if (job_)
        worker_.cancel(job_);
    // The port is closed on the worker, after whatever it still does.
    if (auto session = std::move(session_))
        worker_.post([session] { session->close(); });
}

void CommandTestWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    applyWindowIcon(this, ctx_);
    loadTexts();
    showCount();
    // The session is created only once; later shows just reload texts and the count.
    if (session_)
        return;
    // The ESC library's printer object of the test.
    // Send and Read wait for it.
    btnSend->setEnabled(false);
    btnReadData->setEnabled(false);
    device::Transport* t = &transport_;
    // The session is built on the worker. Send comes back if no job runs or a repeat runs (it is
    // then the stop button), Read only if no job runs.
    runOnWorker<std::shared_ptr<functions::CommandTestSession>>(
        worker_, this, [t] { return std::make_shared<functions::CommandTestSession>(*t); },
        [this](std::shared_ptr<functions::CommandTestSession>& session, bool) {
            session_ = session;
            btnSend->setEnabled(job_ == 0 || repeating_);
            btnReadData->setEnabled(job_ == 0);
            app::showNotices(ctx_.ui(), session_->creation().notices);
        },
        ctx_.text("_Busy_Working"));
}

void CommandTestWindow::done(int result) {
    // The window closes: repeated sending stops at its next pause and the
    // port is closed.
    if (job_)
        worker_.cancel(job_);
    // The close is posted only when a send left the port open; the flag is cleared so it is not
    // closed twice.
    if (session_ && portHeld_) {
        auto session = session_;
        worker_.post([session] { session->close(); });
        portHeld_ = false;
    }
    QDialog::done(result);
}

void CommandTestWindow::loadTexts() {
    // The printer the window talks to is in its title.
    setWindowTitle(titleWithPrinter(formText(ctx_, "FormCommandTest_Caption"), printerLabel(ctx_)));
    btnLoadFile->setText(formText(ctx_, "FormCommandTest_btnLoadFilee"));
    // Actions 0 and 1 are N1 and N2, in the order the constructor added them.
    PopMenu->actions()[0]->setText(formText(ctx_, "FormCommandTest_PopMenu_Copy"));
    PopMenu->actions()[1]->setText(formText(ctx_, "FormCommandTest_PopMenu_Paste"));
    gpbDataType->setTitle(formText(ctx_, "FormCommandTest_gpbDataType"));
    rdoChar->setText(formText(ctx_, "FormCommandTest_rdoChar"));
    rdoHex->setText(formText(ctx_, "FormCommandTest_rdoHex"));
    chkRecycle->setText(formText(ctx_, "FormCommandTest_chkRecycle"));
    lblRecycleTerTime->setText(formText(ctx_, "FormCommandTest_lblRecycleTerTime"));
    chkSendAndRead->setText(formText(ctx_, "FormCommandTest_chkSendAndRead"));
    lblReadDataLen->setText(formText(ctx_, "FormCommandTest_lblReadDataLen"));
    sendText_ = formText(ctx_, "FormCommandTest_btnSend1");
    stopText_ = formText(ctx_, "FormCommandTest_btnSend2");
    // During a repeat the button keeps the stop text when texts are reloaded.
    btnSend->setText(repeating_ ? stopText_ : sendText_);
    lblSendTip->setText(formText(ctx_, "FormCommandTest_lblSendTip"));
    lblReadData->setText(formText(ctx_, "FormCommandTest_lblReadData"));
    btnReadData->setText(formText(ctx_, "FormCommandTest_btnReadData"));
    btnClearCurTab->setText(formText(ctx_, "FormCommandTest_btnClearCurTab"));
    btnClearAllTab->setText(formText(ctx_, "FormCommandTest_btnClearAllTab"));
    btnClose->setText(loadedText(ctx_, "_Close"));
    status_->loadTexts();
    showCount();
    applyUiFont(this, ctx_);
    // Sizing runs last because translated captions and the font change the widths.
    fitToContent(this, {kDesignWidth, kDesignHeight});
}

QPlainTextEdit* CommandTestWindow::activePage() const {
    // currentIndex is -1 when no tab is current; the clamp maps it to page 0.
    return pages_[std::clamp(tabCommandPages->currentIndex(), 0, 4)];
}

bool CommandTestWindow::hexMode() const {
    return rdoHex->isChecked();
}

bool CommandTestWindow::eventFilter(QObject* watched, QEvent* event) {
    // A hexadecimal page takes only what a hexadecimal command is made of.
    if (event->type() == QEvent::KeyPress && hexMode() &&
        std::find(std::begin(pages_), std::end(pages_), watched) != std::end(pages_) &&
        !hexKey(static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

void CommandTestWindow::switchDataType() {
    // hexShown_ is the mode the page text is in. rdoChar's toggled fires on every switch, and this
    // check also stops a revert from converting again.
    if (hexMode() == hexShown_)
        return;
    // Only the active page is converted; the other pages keep their text.
    QPlainTextEdit* page = activePage();
    const std::string text = page->toPlainText().toStdString();
    if (!text.empty()) {
        const tools::PageText converted =
            hexMode() ? tools::textPageToHex(ctx_, text) : tools::hexPageToText(ctx_, text);
        if (!converted.ok) {
            // The page stays as it is, and so does its mode.
            const QSignalBlocker block(rdoChar);
            (hexShown_ ? rdoHex : rdoChar)->setChecked(true);
            showSafely({converted.refusal});
            return;
        }
        page->setPlainText(QString::fromStdString(converted.text));
    }
    hexShown_ = hexMode();
}

void CommandTestWindow::showSafely(const app::Notices& notices) {
    if (notices.empty())
        return;
    // Without a held port the notices can be shown at once.
    if (!portHeld_ || !session_) {
        app::showNotices(ctx_.ui(), notices);
        return;
    }
    // With the port held it is closed on the worker first, and the notices are shown in the
    // callback afterwards; portHeld_ is cleared at once so no other path closes it again.
    auto session = session_;
    portHeld_ = false;
    runOnWorker<bool>(
        worker_, this,
        [session] {
            session->close();
            return true;
        },
        [this, notices](bool&, bool) { app::showNotices(ctx_.ui(), notices); },
        ctx_.text("_Busy_Working"));
}

void CommandTestWindow::appendReceived(const Bytes& bytes) {
    if (bytes.empty())
        return;
    // Received bytes always go to the end, whatever the cursor position, as hex text.
    txtReadData->moveCursor(QTextCursor::End);
    txtReadData->insertPlainText(QString::fromStdString(tools::commandHexText(bytes)));
}

void CommandTestWindow::showCount() {
    lblRecycleTimes->setText(QString::number(sendCount_) + " " +
                             formText(ctx_, "FormCommandTest_lblRecycleTimes"));
}

// Runs after every job's callback and on a dropped job: it clears the job, restores the send text,
// and withdraws the cancel offer with offerCancel(0).
void CommandTestWindow::endJob() {
    job_ = 0;
    ++jobsDone_;
    repeating_ = false;
    btnSend->setText(sendText_);
    btnSend->setEnabled(true);
    btnReadData->setEnabled(true);
    txtSleepTime->setEnabled(chkRecycle->isChecked());
    status_->offerCancel(0);
    emit jobFinished();
}

void CommandTestWindow::btnSendClick() {
    // The stop text stops repeated sending at its next pause; the job closes
    // the port.
    if (repeating_) {
        // The repeat stops at its next pause; Send stays disabled until the job's callback calls
        // endJob.
        worker_.cancel(job_);
        btnSend->setEnabled(false);
        return;
    }
    // Nothing happens while a job runs or before the session exists.
    if (job_ || !session_)
        return;
    const std::string text = activePage()->toPlainText().toStdString();
    // An empty page sends nothing.
    if (text.empty())
        return;
    // The read-length box is normalised before anything is sent.
    txtReadLen->setText(
        QString::fromStdString(tools::checkReadLength(txtReadLen->text().toStdString()).text));
    const tools::PageBytes built =
        hexMode() ? tools::hexPageBytes(ctx_, text) : tools::textPageBytes(ctx_, text);
    // A page that cannot be built is refused with a notice, and nothing is sent.
    if (!built.ok) {
        showSafely({built.refusal});
        return;
    }
    if (chkRecycle->isChecked()) {
        startRepeating(built.bytes);
        return;
    }
    // A read length of 0 means no read after the send.
    const int readLength = chkSendAndRead->isChecked()
                               ? tools::checkReadLength(txtReadLen->text().toStdString()).value
                               : 0;
    auto session = session_;
    btnSend->setEnabled(false);
    btnReadData->setEnabled(false);
    const Bytes bytes = built.bytes;
    app::Context* ctx = &ctx_;
    job_ = runOnWorker<CommandJob>(
        worker_, this,
        [session, bytes, readLength, ctx] {
            CommandJob r;
            // The port is opened for each send; if that fails, the open step's notices are
            // returned and r.open stays false.
            functions::CommandStep opened = session->open();
            if (!session->isOpen()) {
                r.notices = std::move(opened.notices);
                return r;
            }
            const functions::CommandStep written = session->send(bytes);
            r.wrote = written.ok();
            if (!r.wrote)
                r.notices.push_back(commands::Sent{written.code, {}}.failureNotice(*ctx));
            if (r.wrote && readLength > 0) {
                r.reply = session->readReply(readLength).reply;
                // A read that was asked for but returned nothing adds a read error.
                if (r.reply.empty())
                    r.notices.push_back(
                        app::errorNotice("_Err_ReadData", ctx->text("_Err_ReadData")));
            }
            // No box while the port is open.
            if (!r.notices.empty())
                session->close();
            // A clean send leaves the port open, and the callback records that in portHeld_ for
            // the next send or close.
            r.open = session->isOpen();
            return r;
        },
        [this](CommandJob& r, bool) {
            // endJob runs before the notices so that the buttons are back before a modal box
            // appears.
            portHeld_ = r.open;
            appendReceived(r.reply);
            if (r.wrote) {
                lblSendTip->show();
                timHintTip->start();
                // A single send does not raise sendCount_; the signal carries the current count.
                emit sent(sendCount_);
            }
            endJob();
            app::showNotices(ctx_.ui(), r.notices);
        },
        ctx_.text("_Busy_Working"));
    // The status line can now cancel this job by its id.
    status_->offerCancel(job_);
}

void CommandTestWindow::startRepeating(const Bytes& bytes) {
    // The interval is normalised and written back, so the box shows the value the repeat uses.
    const tools::CheckedField interval =
        tools::checkSendInterval(txtSleepTime->text().toStdString());
    txtSleepTime->setText(QString::fromStdString(interval.text));
    const int readLength = chkSendAndRead->isChecked()
                               ? tools::checkReadLength(txtReadLen->text().toStdString()).value
                               : 0;
    // repeating_ is set before the job starts, so the next Send click becomes a stop.
    repeating_ = true;
    btnSend->setText(stopText_);
    txtSleepTime->setEnabled(false);
    btnReadData->setEnabled(false);
    auto session = session_;
    device::Transport* t = &transport_;
    DeviceWorker* worker = &worker_;
    CommandTestWindow* self = this;
    const std::string sending = ctx_.text("_Busy_Sending");
    job_ = runOnWorker<functions::RepeatedSending>(
        worker_, this,
        [session, t, worker, self, bytes, interval = interval.value, readLength, sending] {
            device::JobWaits waits(*t);
            functions::RepeatedSending r = functions::sendRepeatedly(
                *session, waits, bytes, interval, readLength, 0,
                [worker, self, sending](int count, const Bytes& reply) {
                    // The count fills the {0} placeholder of the sending text, so the fifth tick
                    // shows 5.
                    worker->reportTask(app::fillPlaceholder(sending, "{0}", std::to_string(count)));
                    // Each tick's count and answer, shown on the GUI thread
                    // while this window exists (the worker only passes the
                    // pointer on).
                    worker->progress([self, reply] {
                        ++self->sendCount_;
                        self->showCount();
                        self->appendReceived(reply);
                        emit self->sent(self->sendCount_);
                    });
                });
            // Stopped: the port is closed.
            session->close();
            return r;
        },
        [this](functions::RepeatedSending& r, bool) {
            // A repeat always ends with the port closed, so nothing is held.
            portHeld_ = false;
            endJob();
            app::showNotices(ctx_.ui(), r.notices);
        },
        app::fillPlaceholder(sending, "{0}", std::to_string(sendCount_)));
    status_->offerCancel(job_);
}

void CommandTestWindow::btnReadDataClick() {
    if (job_ || !session_)
        return;
    // The length is normalised and written back before the read, which sends nothing first.
    const int length = tools::checkReadLength(txtReadLen->text().toStdString()).value;
    txtReadLen->setText(QString::number(length));
    auto session = session_;
    btnSend->setEnabled(false);
    btnReadData->setEnabled(false);
    job_ = runOnWorker<functions::CommandStep>(
        worker_, this, [session, length] { return session->readNow(length); },
        [this](functions::CommandStep& r, bool) {
            // After a read the window treats the port as not held.
            portHeld_ = false;
            appendReceived(r.reply);
            endJob();
            app::showNotices(ctx_.ui(), r.notices);
        },
        ctx_.text("_Busy_Working"));
    status_->offerCancel(job_);
}

void CommandTestWindow::btnLoadFileClick() {
    // The file dialog starts from the last loaded path.
    const QString path = QFileDialog::getOpenFileName(this, QString(), txtLoadFileName->text());
    if (!path.isEmpty())
        loadFile(path);
}

void CommandTestWindow::loadFile(const QString& path) {
    const tools::CommandFile f = tools::loadCommandFile(ctx_, path.toStdString());
    // On failure the path box and the page stay as they were.
    if (!f.ok) {
        showSafely({app::errorNotice({}, f.error)});
        return;
    }
    txtLoadFileName->setText(path);
    // The loaded bytes are rendered for the current mode, so the page stays consistent with
    // hexShown_.
    activePage()->setPlainText(
        QString::fromStdString(tools::commandFilePage(ctx_, f.bytes, hexMode())));
}

}  // namespace vexa::gui
