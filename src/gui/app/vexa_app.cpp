#include "app/vexa_app.h"

#include <QApplication>

#include <cstdio>
#include <optional>

#include "app/debug_log.h"
#include "app/device_worker.h"
#include "app/folders.h"
#include "app/fs_utils.h"
#include "app/gui_ui.h"
#include "app/profile.h"
#include "catalogue/catalogue.h"
#include "downloads/download_buttons_controller.h"
#include "downloads/firmware_buttons_controller.h"
#include "functions/connection_test.h"
#include "functions/device_actions_controller.h"
#include "functions/tools_controller.h"
#include "lang/language.h"
#include "main/main_window.h"
#include "parameters/parameter_settings_controller.h"
#include "startup/core_startup.h"

namespace vexa::gui {

VexaApp::VexaApp(std::vector<std::string> args, std::filesystem::path exeDir,
                 const std::filesystem::path& filesDir)
    : args_(std::move(args)), ui_(std::make_unique<GuiUi>()) {
    if (exeDir.empty())
        exeDir = app::executableDir();
    app::Folders folders = app::decideFolders(exeDir, filesDir);
    // Installed: the user's data folder is seeded from the shipped data set.
    if (const app::SeedReport seeded = app::prepareFolders(folders); !seeded.ok())
        std::fprintf(stderr, "vexa-utility: %s\n", seeded.error.c_str());
    ctx_ = std::make_unique<app::Context>(std::move(folders), *ui_);
    ctx_->toolKind = 2;  // the label tool
    ui_->setContext(ctx_.get());
}

VexaApp::~VexaApp() {
    // The program ends: questions of a running job are answered Cancel and
    // its boxes dropped, the printer libraries stop waiting, the worker ends
    // its job and is joined; then the windows and the service objects go,
    // and the context unloads the language library, then the commands
    // library.
    beginShutdown();
    if (worker_)
        worker_->shutdown(true);
    main_.reset();
    worker_.reset();
    transport_.reset();
    markerLog_.reset();
    ctx_.reset();
}

void VexaApp::beginShutdown() {
    ui_->beginShutdown();
    if (transport_)
        transport_->setStopRequested(true);
    if (worker_)
        worker_->shutdown(false);
}

void VexaApp::setUi(app::Ui& ui) {
    ctx_->setUi(ui);
}

void VexaApp::start() {
    app::Context& ctx = *ctx_;
    markerLog_ = std::make_unique<app::MarkerLog>(ctx.exeDir(), ctx.folders().systemRoot,
                                                  ctx.folders().developerDir);
    worker_ = std::make_unique<DeviceWorker>();
    transport_ = std::make_unique<device::Transport>(ctx);
    // A cancelled request (connection test, information, status) stops the
    // printer libraries' waits until its job has ended.
    device::Transport* stopped = transport_.get();
    worker_->setStopHook([stopped](bool stop) { stopped->setStopRequested(stop); });
    // One program at a time per printer: a job that waits for another
    // program's printer says so in the status line.
    device::PortLocks& locks = transport_->portLocks();
    locks.setProgram("vexa-utility");
    DeviceWorker* worker = worker_.get();
    app::Context* noted = &ctx;
    locks.setWaitNotice([worker, noted](const device::PortHolder& holder, int waitMs) {
        worker->noteWhileRunning(device::portWaitText(*noted, holder, waitMs));
    });
    {
        // Start-up reads thousands of keys from a few files: each file is
        // checked for changes once until the main window is shown.
        const app::ProfileReadScope reads;
        startup::startCore(ctx, args_);
        main_ = std::make_unique<MainWindow>(ctx, *transport_, *worker_);
        new DeviceActionsController(ctx, *transport_, *worker_, *main_);      // owned by the window
        new ParameterSettingsController(ctx, *transport_, *worker_, *main_);  // owned by the window
        new DownloadButtonsController(ctx, *transport_, *worker_, *main_);    // owned by the window
        new FirmwareButtonsController(ctx, *transport_, *worker_, *main_);    // owned by the window
        new ToolsController(ctx, *transport_, *worker_, *main_);              // owned by the window
        QObject::connect(main_.get(), &MainWindow::closing, [this] { beginShutdown(); });
        ui_->setOwner(main_.get());
        main_->prepareFirstShow();  // posts the first selection
        main_->show();
    }
    // What is wrong with the data files (printer list lines it cannot show
    // among them), once, when the window is up.
    std::vector<std::string> problems = ctx.ini.problems();
    for (const std::string& note : main_->printerList().hiddenLineNotes())
        problems.push_back(note);
    if (!problems.empty()) {
        std::string text = lang::formText(ctx, "_Err_DataFiles");
        if (text.empty())  // the language file may be the one that is missing
            text = "Problems with the data files (the program goes on with default values):";
        for (const std::string& p : problems)
            text += "\n" + p;
        app::Context* c = &ctx;
        worker_->post([c, text] { c->ui().showError(text); });
    }
    // After the first selection, on the worker like every library call.
    worker_->run(
        main_.get(), [t = transport_.get()] { return functions::checkStartupLibrary(*t); },
        [c = &ctx](const functions::StartupLibraryCheck& check) {
            app::showNotices(c->ui(), check.notices);
        },
        ctx.text("_Busy_Working"));
    if (ctx.developer.on())
        ctx.ui().showInfo("Test - DeveloperMode");
}

int VexaApp::exec() {
    start();
    return QApplication::exec();
}

}  // namespace vexa::gui
