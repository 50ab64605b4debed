/*
 * Prepares, opens and checks a printer's parameter window. dispatchParameterWindow runs the
 * pre-action checks, opens a port to detect the protocol, picks the form for the model (or its
 * alternative on older firmware) and freezes a context for it. readParameters fills the form,
 * either step by step from a plan or as one block read under a port lock that can be handed back
 * to the caller. setParameters turns down the write or writes the plan or block, then may ask for
 * a restart. verifyParameters reads again until the printer answers and compares what it shows
 * with what was sent.
 */
#include "parameters/parameter_actions.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "commands/detect_protocol.h"
#include "commands/key_value.h"
#include "commands/kv_frames.h"
#include "device/port_session.h"
#include "functions/device_actions.h"
#include "lang/language.h"
#include "parameters/plan_io.h"

namespace vexa::parameters {

namespace {

using device::BlockStatus;

// Every argument the rules of a window test, by kind.
struct RuleArgs {
    // Sets, so each list key, feature name or permission is asked of the live context once,
    // however many rules name it.
    std::set<std::string> lists, features, permissions;

    // Walks the whole item tree: the rules that offer fixed items, each alternative's condition
    // and its nested items, and the list named by namesFrom. The Levels and MobileCodePages shared
    // lists depend on a feature, so those feature names are recorded too.
    void add(const ItemsSpec& items) {
        for (const auto& item : items.fixed)
            add(item.offered);
        for (const auto& a : items.alternatives) {
            add(a.when);
            add(a.items);
        }
        if (!items.namesFrom.empty())
            lists.insert(items.namesFrom);
        if (items.shared == SharedItems::Levels)
            features.insert("LevelListMax");
        if (items.shared == SharedItems::MobileCodePages)
            features.insert("MobileCodePageA");
    }

    // A rule is any of several terms, each a group of conditions; every condition is visited
    // whatever term it sits in.
    void add(const Rule& rule) {
        using Test = Condition::Test;
        for (const auto& term : rule.anyOf)
            for (const auto& c : term) {
                switch (c.test) {
                    case Test::ModelListed:
                    case Test::ModelListedLoose:
                        lists.insert(c.arg);
                        break;
                    case Test::Feature:
                        features.insert(c.arg);
                        break;
                    case Test::Permission:
                        permissions.insert(c.arg);
                        break;
                    // The remaining tests carry no argument that needs a lookup from the context.
                    default:
                        break;
                }
            }
    }
};

// The map sits behind a shared pointer, so copies of the returned function share one map. A key
// that is absent gives a value-initialised Value: an empty string, or 0 for int.
template <typename Value>
std::function<Value(const std::string&)> lookupIn(std::map<std::string, Value> values) {
    auto shared = std::make_shared<const std::map<std::string, Value>>(std::move(values));
    return [shared](const std::string& key) {
        const auto it = shared->find(key);
        return it == shared->end() ? Value{} : it->second;
    };
}

}  // namespace

// The order matters: first every argument any rule, item list or plan step of the form can test is
// collected, then the live context is asked once per argument, and only then is the frozen context
// built. A lookup the collection missed answers empty or 0, not the live value.
FormContext frozenFormContext(app::Context& ctx, const FormSpec& form) {
    const FormContext live = formContextOf(ctx);
    RuleArgs args;
    for (const auto& p : form.pages)
        args.add(p.visible);
    for (const auto& g : form.groups) {
        args.add(g.visible);
        args.add(g.enabled);
    }
    for (const auto& f : form.fields) {
        // Each field has six rules, all of which may test lists, features or permissions.
        for (const Rule* r :
             {&f.visible, &f.enabled, &f.active, &f.keepsTsc, &f.plainStop, &f.twosComplementStop})
            args.add(*r);
        args.add(f.items);
        for (const auto& c : f.dependence.byValue)
            args.add(c.items);
        for (const auto& c : f.dependence.byField)
            args.add(c.items);
        for (const auto& c : f.rangeCases)
            args.add(c.when);
    }
    // Read and write plan steps can both be conditional, and their conditions are resolved from
    // the same frozen context.
    for (const auto* steps : {&form.plan.read, &form.plan.write})
        for (const auto& step : *steps)
            args.add(step.when);
    std::map<std::string, std::string> lists, texts, itemTexts;
    std::map<std::string, int> features, permissions;
    for (const auto& key : args.lists)
        lists[key] = live.capability(key);
    for (const auto& name : args.features)
        features[name] = live.feature(name);
    for (const auto& number : args.permissions)
        permissions[number] = live.permission(number);
    for (const auto& key : languageKeysOf(form)) {
        texts[key] = live.text(key);
        // itemText is optional; the frozen context gets one only when the live context has one, so
        // a check for an empty function gives the same answer on both.
        if (live.itemText)
            itemTexts[key] = live.itemText(key);
    }

    FormContext frozen;
    frozen.model = live.model;
    frozen.printerName = live.printerName;
    frozen.developerMode = live.developerMode;
    frozen.maxPrintSpeed = live.maxPrintSpeed;
    // The key bank is taken from the application context itself, not from the live form context.
    frozen.keyBank = ctx.keyBank;
    frozen.capability = lookupIn(std::move(lists));
    frozen.feature = lookupIn(std::move(features));
    frozen.permission = lookupIn(std::move(permissions));
    frozen.text = lookupIn(std::move(texts));
    if (live.itemText)
        frozen.itemText = lookupIn(std::move(itemTexts));
    return frozen;
}

// Each early return sets outcome and protocol, so the caller can always report which protocol was
// last known, even when no window opens.
Dispatch dispatchParameterWindow(device::Transport& t, const device::PrinterRow& row,
                                 const device::UsbTextLister& usbLister) {
    app::Context& ctx = t.ctx();
    auto& s = t.state();
    Dispatch d;
    functions::PreCheck pre = functions::checkBeforeAction(t, row, usbLister);
    d.notices = std::move(pre.notices);
    if (!pre.goAhead) {
        if (!pre.message.empty())
            d.notices.push_back(app::infoNotice({}, pre.message));
        d.outcome = DispatchOutcome::Stopped;
        d.protocol = s.currentSdk;
        return d;
    }
    {
        // The session closes at the end of this block, before the firmware query opens its own.
        device::PortSession port(t);
        d.openResult = port.result();
        if (!port.opened()) {
            d.notices.push_back(port.openErrorNotice());
            // Developers go on and see which window the printer would get.
            if (!ctx.developer.on()) {
                d.outcome = DispatchOutcome::OpenFailed;
                d.protocol = s.currentSdk;
                return d;
            }
        }
        // In developer mode this runs even when the port did not open.
        s.currentSdk = commands::detectProtocol(port);
        // The window's reads open the port again; the firmware query below
        // opens and closes it on its own.
    }
    d.protocol = s.currentSdk;
    if (ctx.developer.on())
        d.notices.push_back(app::infoNotice(
            {}, "Test - PrtDefName:" + s.currentPrinterName + ",PrtBasName:" + s.currentModel +
                    ",ProtocolType:" + std::to_string(s.currentSdk) + "," +
                    catalogue::descOfProtocol(s.currentSdk)));

    catalogue::Catalogue& cat = catalogue::catalogueOf(ctx);
    // The model decides the form; a choice that depends on firmware also names a minimum version
    // and an alternative form.
    d.choice = cat.parameterForm(s.currentModel);
    if (ctx.developer.on())
        d.notices.push_back(
            app::infoNotice("Lang_Pos_00010030_11",
                            d.choice.developerText(lang::windowText(ctx, "Lang_Pos_00010030_11"))));
    d.form = d.choice.form;
    if (d.choice.firmwareDependent()) {
        device::FirmwareCheck firmware = device::firmwareAtLeast(t, d.choice.minimumFirmware);
        app::appendNotices(d.notices, firmware.notices);
        d.firmwareAtLeast = firmware.atLeast;
        // Firmware below the minimum, or a failed query, falls back to the alternative form.
        if (!firmware.atLeast)
            d.form = d.choice.altForm;
    }
    d.table = findParameterForm(d.form);
    // A form name with no table stops the dispatch here, without a frozen context.
    if (!d.table) {
        d.outcome = DispatchOutcome::Stopped;
        return d;
    }
    d.outcome = DispatchOutcome::Window;
    // The context is frozen at dispatch, so the window's later rules are evaluated on these
    // answers rather than on the current state.
    d.context = frozenFormContext(ctx, *d.table);
    return d;
}

ParameterRead readParameters(device::Transport& t, const FormSpec& form,
                             std::shared_ptr<device::PortLock>* keep) {
    // A plan window gets the live context; a block window reads with an empty one.
    if (!form.usesBlock())
        return readParameters(t, form, formContextOf(t.ctx()), {}, keep);
    return readParameters(t, form, FormContext{}, {}, keep);
}

ParameterRead readParameters(device::Transport& t, const FormSpec& form, const FormContext& context,
                             const ReadProgress& progress,
                             std::shared_ptr<device::PortLock>* keep) {
    // A window without a block writes its values one by one, each on its own
    // session (which takes the printer's lock): nothing read is written back.
    if (!form.usesBlock())
        return runReadPlan(t, form, context, progress);
    app::Context& ctx = t.ctx();
    ParameterRead r;
    // The lock is shared so it can be moved out through keep; when keep is null, the lock is
    // released as this function returns.
    auto lock = std::make_shared<device::PortLock>(t);
    if (!lock->held()) {
        r.block.status = BlockStatus::OpenFailed;
        r.block.code = lock->resultCode();
        r.block.failure = lock->failure();
    } else {
        // Protocol detection runs while the lock is held, just before the block read.
        if (form.detectsProtocolBeforeRead) {
            device::PortSession port(t);
            if (port.opened())
                t.state().currentSdk = commands::detectProtocol(port);
        }
        r.block = device::readParamBlock(t);
    }
    // A failed read adds an error notice, and the lock is given back only when the read succeeded
    // and the caller asked for it.
    if (!r.block)
        r.notices.push_back(app::errorNotice(
            device::messageKeyOf(r.block.status),
            device::blockErrorText(ctx, r.block.status, r.block.code, r.block.failure)));
    else if (keep)
        *keep = std::move(lock);
    return r;
}

void showRead(ParameterForm& form, const ParameterRead& read) {
    // A block that failed to read is not shown; the form keeps what it held.
    if (read.planWindow)
        form.showPlanRead(read.plan);
    else if (read.block)
        form.showBlock(read.block.block);
}

std::string readStatusText(const ParameterForm& form, std::size_t step) {
    const auto& steps = form.table().plan.read;
    // A step out of range, or one with no progress key, gives an empty status.
    if (step >= steps.size() || steps[step].progressKey.empty())
        return {};
    const auto text = [&form](const std::string& key) {
        // When the context has no text lookup, or the text for a key is empty, the key itself is
        // shown.
        std::string t = form.context().text ? form.context().text(key) : std::string();
        return t.empty() ? key : t;
    };
    return app::fillPlaceholder(text("Lang_All_00210207_16"), "{0}",
                                rowNameOf(text(steps[step].progressKey)));
}

SetResult setParameters(device::Transport& t, const ParameterForm& form) {
    app::Context& ctx = t.ctx();
    SetResult r;
    // Set before the checks, so a refusal still tells the caller whether this form would have
    // needed a restart.
    r.resetRequired = form.table().resetPrinterAfterSet;
    // Every refusal returns before any port is opened.
    const SetRefusal refusal = form.setRefusal();
    switch (refusal.check) {
        case SetCheck::NoBlock:
            r.outcome = SetOutcome::NothingRead;
            return r;
        case SetCheck::PasswordLength:
            r.notices.push_back(app::errorNotice("_Err_BTPWD_Len", ctx.text("_Err_BTPWD_Len")));
            r.outcome = SetOutcome::PasswordLength;
            return r;
        case SetCheck::CheckFailed:
        case SetCheck::NeedsChoice:
            r.notices.push_back(refusal.error ? app::errorNotice(refusal.key, refusal.text)
                                              : app::infoNotice(refusal.key, refusal.text));
            r.outcome = refusal.check == SetCheck::CheckFailed ? SetOutcome::CheckFailed
                                                               : SetOutcome::NeedsChoice;
            return r;
        case SetCheck::Ok:
            break;
    }
    if (!form.usesBlock())
        return runWritePlan(t, form);
    // A copy, so r.sent holds exactly the block that was written.
    ParamBlock block = *form.blockToWrite();
    const device::ParamBlockWrite w = device::writeParamBlock(t, block);
    r.code = w.code;
    const app::Notice setFailed = app::errorNotice("_Err_ParaSet", ctx.text("_Err_ParaSet"));
    // An open failure gives two notices: the port error, carrying the code as a parameter, then
    // the general set failure.
    if (w.status == BlockStatus::OpenFailed) {
        r.notices.push_back(app::errorNotice(
            "_Err_OpenPort", device::blockErrorText(ctx, w.status, w.code, w.failure),
            {std::to_string(w.code)}));
        r.notices.push_back(setFailed);
        r.outcome = SetOutcome::OpenFailed;
        return r;
    }
    if (!w) {
        r.notices.push_back(setFailed);
        r.outcome = SetOutcome::WriteFailed;
        return r;
    }
    r.outcome = SetOutcome::Written;
    r.sent = block;
    if (r.resetRequired) {
        // The restart request goes on a port of its own, through the TSPL
        // library's printer object (the one a selection creates), whatever
        // language the printer speaks.
        device::PortSession port(t);
        if (!port.opened()) {
            r.notices.push_back(port.openErrorNotice());
        } else {
            const commands::Sent reset = commands::kvDo(port, commands::kvName("reset_printer"));
            r.resetSent = reset.ok();
            // The block is written; a restart request that did not go out is
            // said, not passed over.
            if (!r.resetSent)
                r.notices.push_back(reset.failureNotice(ctx));
        }
    }
    // The success notice comes after any restart failure notice, since the block itself was
    // written.
    r.notices.push_back(app::successNotice("_ParaSet_OK", ctx.text("_ParaSet_OK")));
    return r;
}

VerifyResult verifyParameters(device::Transport& t, const ParameterForm& sent, int maxWaitMs) {
    VerifyResult v;
    app::Clock& clock = t.ctx().clock();
    const auto start = clock.tickMs();
    // A fresh form on the same table and context, so the values read back are shown apart from the
    // ones that were sent.
    ParameterForm now(sent.table(), sent.context());
    // The printer restarts: it is read again until it answers.
    for (;;) {
        // Reads with the context frozen for the sent form, not the live one.
        ParameterRead read = readParameters(t, sent.table(), sent.context());
        // A plan read counts only if the port opened, the plan was not stopped and at least one
        // step got an answer; a block read counts by its own success.
        const bool answered =
            read.planWindow
                ? read.plan.opened && !read.plan.stopped &&
                      std::any_of(read.plan.steps.begin(), read.plan.steps.end(),
                                  [](const StepResult& s) {
                                      return s.outcome == StepResult::Outcome::Answered &&
                                             s.value.answered;
                                  })
                : static_cast<bool>(read);
        // Notices are replaced on each pass, so only the last attempt's notices are kept.
        v.notices = std::move(read.notices);
        if (answered) {
            showRead(now, read);
            v.answered = true;
            break;
        }
        // The timeout is checked only after a failed read, so at least one read happens even when
        // maxWaitMs is 0.
        if (clock.tickMs() - start >= static_cast<std::uint64_t>(maxWaitMs))
            break;
        clock.sleepMs(500);
    }
    v.waitedMs = static_cast<int>(clock.tickMs() - start);
    if (!v.answered)
        return v;
    // Notices from the successful read are dropped; the mismatches are the result.
    v.notices.clear();
    for (std::size_t i : sent.fieldsWritten()) {
        // An address is its four boxes.
        std::vector<std::size_t> parts = {i};
        // The run of parts ends at the first following field whose partOf is not this field's
        // control.
        for (std::size_t k = i + 1;
             k < sent.fieldCount() && sent.field(k).partOf == sent.field(i).control; ++k)
            parts.push_back(k);
        for (std::size_t k : parts) {
            const std::string before = sent.shownValue(k);
            // A field the new read left unread compares as an empty string, so it counts as a
            // mismatch unless the value sent was shown empty too.
            const std::string after = now.unread(k) ? std::string() : now.shownValue(k);
            if (before != after)
                v.mismatches.push_back({sent.field(k).control, before, after});
        }
    }
    return v;
}

}  // namespace vexa::parameters
