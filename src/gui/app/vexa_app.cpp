#include "app/vexa_app.h"

#include <QApplication>

#include <optional>

#include "app/debug_log.h"
#include "app/device_glue.h"
#include "app/device_worker.h"
#include "app/fs_utils.h"
#include "app/gui_ui.h"
#include "app/profile.h"
#include "catalogue/catalogue.h"
#include "catalogue/roles.h"
#include "functions/connection_test.h"
#include "functions/device_actions_controller.h"
#include "lang/language.h"
#include "main/main_window.h"

namespace vexa::gui {

VexaApp::VexaApp(std::vector<std::string> args, std::string exeDir, std::string filesDir)
    : args_(std::move(args)), ui_(std::make_unique<GuiUi>()) {
    if (exeDir.empty())
        exeDir = app::executableDir();
    ctx_ = std::make_unique<app::Context>(exeDir, filesDir, *ui_);
    ctx_->toolKind = 2;  // the label tool
    ui_->setContext(ctx_.get());
}

VexaApp::~VexaApp() {
    // Exit order: the windows and the device work first, then the service
    // objects; the context unloads the language library, then the commands
    // library.
    main_.reset();
    worker_.reset();
    transport_.reset();
    globalVar_.reset();
    ctx_.reset();
}

void VexaApp::setUi(app::Ui& ui) {
    ctx_->setUi(ui);
}

void VexaApp::start() {
    app::Context& ctx = *ctx_;
    // Developer prompts, role switches and the result folder.
    catalogue::runDeveloperStartup(ctx, args_);
    ctx.updateLogFolder();
    globalVar_ = std::make_unique<app::MarkerLog>(ctx.exeDir(), app::systemRootDir());
    worker_ = std::make_unique<DeviceWorker>();
    transport_ = std::make_unique<device::Transport>(ctx);

    ctx.writeLog("");
    ctx.writeLog("运行时间:" + app::DebugLog::formatTime(ctx.clock().now(), '-'));
    // Start-up reads thousands of keys from a few files: each file is checked
    // for changes once until the main window is shown.
    std::optional<app::ProfileReadScope> reads;
    reads.emplace();
    // Libraries, language, catalogue, texts and the saved interface language.
    lang::setupLanguage(ctx, args_);
    ctx.writeLog("ToolType:" + ctx.options.toolType);
    ctx.writeLog("OemCo:" + ctx.options.oemCo);
    ctx.printer.currentSdk = 1;

    // The commands library learns the debug state, paths, tool and edition.
    const bool dev = ctx.developer.on();
    ctx.cmds.setIsDebug(dev);
    ctx.cmds.setBaseDbgPath(dev ? app::developerBaseFolder(ctx.developer.systemRoot())
                                : app::kPlaceholderFolder);
    ctx.cmds.setLogFile(dev ? ctx.log.fileFor(ctx.clock().now()) : app::kPlaceholderFolder);
    ctx.cmds.setToolType(ctx.options.toolType);
    ctx.cmds.setOemCo(ctx.options.oemCo);
    ctx.cmds.trySetAppToReady();
    ctx.cmds.getAppIsReady();

    main_ = std::make_unique<MainWindow>(ctx, *transport_, *worker_);
    new DeviceActionsController(ctx, *transport_, *worker_, *main_);  // owned by the window
    ui_->setOwner(main_.get());
    main_->prepareFirstShow();
    main_->show();
    reads.reset();

    functions::checkStartupLibrary(*transport_);
    if (dev)
        ctx.ui().showInfo("Test - DeveloperMode");
}

int VexaApp::exec() {
    start();
    return QApplication::exec();
}

}  // namespace vexa::gui
