/*
 * Runs the read and write plans of the windows that keep no block, one step at a time against the
 * printer. Sessions opens a PortSession lazily, at the first step that needs the port, and drops
 * it at each NewSession step, so the steps between two NewSession markers share one port.
 * runReadPlan fills one StepResult per plan step and keeps the named answers so later steps can
 * depend on them; runWritePlan sends form.writeRequests() in order and records what went out. Both
 * build their notices from the context's language texts, falling back to the key itself.
 */
#include "parameters/plan_io.h"

#include <cstdio>
#include <map>
#include <optional>

#include "commands/key_value.h"
#include "commands/kv_frames.h"
#include "device/port_session.h"

namespace vexa::parameters {

namespace {

using Outcome = StepResult::Outcome;

// Hex name of a key for the step's name, in lower case: 0x1A0 becomes "0x1a0".
std::string keyName(int key) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%x", static_cast<unsigned>(key));
    return buf;
}

// KeyBank takes the bank byte from the context; every other bank is 1.
std::uint8_t bankOf(Bank bank, const FormContext& ctx) {
    return bank == Bank::KeyBank ? ctx.keyBank : 1;
}

// With no text function, or an empty text, the key itself is shown.
std::string textOf(const FormContext& ctx, const std::string& key) {
    std::string t = ctx.text ? ctx.text(key) : std::string();
    return t.empty() ? key : t;
}

// "<text of key>" with its placeholder {0} filled.
app::Notice rowNotice(const FormContext& ctx, const std::string& key, const std::string& row) {
    return app::infoNotice(key, app::fillPlaceholder(textOf(ctx, key), "{0}", row));
}

// The port of one session: opened when a step first needs it.
class Sessions {
  public:
    explicit Sessions(device::Transport& t) : t_(t) {}

    // The open port, or null after a failed open (its notice is given once).
    device::PortSession* port(app::Notices& notices, const FormContext& ctx) {
        // A failed open stays in port_, so later calls in the same session neither reopen nor add
        // another notice until next().
        if (!port_) {
            port_.emplace(t_);
            if (!port_->opened()) {
                failedCode = port_->result();
                // kNotCreated gets the create-printer message with its code; any other failure
                // uses the session's own open-error notice.
                if (port_->result() == device::kNotCreated)
                    notices.push_back(app::errorNotice(
                        "_Err_CreatePrinter",
                        textOf(ctx, "_Err_CreatePrinter") + ":" + std::to_string(failedCode),
                        {std::to_string(failedCode)}));
                else
                    notices.push_back(port_->openErrorNotice());
            }
        }
        return port_->opened() ? &*port_ : nullptr;
    }
    bool failed() const { return port_ && !port_->opened(); }
    void next() { port_.reset(); }

    int failedCode = 0;

  private:
    device::Transport& t_;
    std::optional<device::PortSession> port_;
};

// The label of a row for messages ("Anti-adhesion").
std::string rowLabel(const FormContext& ctx, const FieldSpec& f) {
    // The label text (or the control name when there is no labelKey) goes through rowNameOf; an
    // empty result falls back to the control name.
    const std::string label = rowNameOf(f.labelKey.empty() ? f.control : textOf(ctx, f.labelKey));
    return label.empty() ? f.control : label;
}

}  // namespace

// plan.opened starts true and is cleared only when a port fails to open; plan.stopped is set only
// by a failed required read.
ParameterRead runReadPlan(device::Transport& t, const FormSpec& form, const FormContext& ctx,
                          const ReadProgress& progress) {
    ParameterRead r;
    r.planWindow = true;
    const auto& steps = form.plan.read;
    // Sized up front so every step has a result; steps never reached keep their default outcome.
    r.plan.steps.resize(steps.size());
    r.plan.opened = true;
    std::map<std::string, std::string> read;  // named values answered so far
    const FieldValues shown = defaultValues(form, ctx);
    Sessions sessions(t);
    bool anyAnswered = false, anySilent = false;  // of the value reads
    for (std::size_t s = 0; s < steps.size(); ++s) {
        const PlanStep& step = steps[s];
        StepResult& out = r.plan.steps[s];
        // A NewSession marker counts as answered; the next step that needs the port reopens it.
        if (step.kind == StepKind::NewSession) {
            sessions.next();
            out.outcome = Outcome::Answered;
            continue;
        }
        const int at = step.kind == StepKind::Field ? form.fieldIndex(step.target) : -1;
        const FieldSpec* f = at >= 0 ? &form.fields[static_cast<std::size_t>(at)] : nullptr;
        // Rules are judged against the form's default values, not anything the user typed. A step
        // is also left out when its afterValue was not answered or came back empty: with a blank
        // bt_mac, neither the Bluetooth name nor the password is read.
        bool leftOut = !ruleHolds(step.when, form, ctx, shown);
        if (f && !ruleHolds(f->active, form, ctx, shown))
            leftOut = true;
        if (!step.afterValue.empty()) {
            const auto it = read.find(step.afterValue);
            leftOut = leftOut || it == read.end() || it->second.empty();
        }
        if (leftOut) {
            out.outcome = Outcome::LeftOut;
            continue;
        }
        // Progress is reported before the port is opened, and only for steps with a status text.
        if (!step.progressKey.empty() && progress)
            progress(s);
        device::PortSession* port = sessions.port(r.notices, ctx);
        // A port that does not open ends the read; the open notice is already in r.notices.
        if (!port) {
            r.plan.opened = false;
            break;
        }
        if (step.kind == StepKind::Drain) {
            commands::keyDrain(*port);
            out.outcome = Outcome::Answered;
            continue;
        }
        if (step.kind == StepKind::Action) {
            commands::kvDo(*port, commands::kvName(step.target));
            out.outcome = Outcome::Answered;
            continue;
        }
        PrinterValue& v = out.value;
        bool silent = false;  // the read got nothing at all (timeout)
        if (step.kind == StepKind::Value || f->kind == FieldKind::Named) {
            std::string name = step.kind == StepKind::Value ? step.target : f->name;
            // derivedName picks the asked name from an earlier answer: with version "1.00…"
            // (prefix "1.00"), g5 asks platenin_locat, otherwise platenin_enter_pause.
            if (f && f->derivedName.used()) {
                const auto it = read.find(f->derivedName.fromValue);
                const bool prefixed =
                    it != read.end() && it->second.rfind(f->derivedName.prefix, 0) == 0;
                name = prefixed ? f->derivedName.ifPrefix : f->derivedName.otherwise;
            }
            out.name = name;
            const commands::Reply reply = commands::kvAsk(*port, commands::kvName(name));
            v.text = reply.text;
            // An all-blank answer counts as not answered; silent means the request went out and
            // the read timed out.
            v.answered = !app::trimBlanks(v.text).empty();
            silent = reply.request.ok() && reply.readResult == device::kTimeout;
            if (v.answered)
                read[name] = v.text;
        } else {
            out.name = keyName(f->key);
            const std::uint8_t bank = bankOf(f->readBank, ctx);
            const auto key = static_cast<std::uint16_t>(f->key);
            const auto length = static_cast<std::uint8_t>(f->readLength);
            // A text key is silent when no characters came back; a byte key is never counted as
            // silent.
            if (f->codec == Codec::Text) {
                const commands::KeyText reply = commands::getKeyTextReply(*port, bank, key, length);
                v.answered = reply.count > 0;
                v.text = reply.text;
                silent = reply.count == 0;
            } else {
                v.answered = commands::getKeyBytes(*port, bank, key, length, v.bytes) > 0;
            }
        }
        out.outcome = v.answered ? Outcome::Answered : Outcome::Failed;
        anyAnswered = anyAnswered || v.answered;
        anySilent = anySilent || silent;
        // Value steps (no field) and Quiet failures add no notice and reading goes on.
        if (v.answered || !f)
            continue;
        if (step.failure == StepFailure::Optional) {
            r.notices.push_back(rowNotice(ctx, "Lang_All_00010011_11", rowLabel(ctx, *f)));
        } else if (step.failure == StepFailure::Required) {
            // A printer that said nothing is said to be silent, not to
            // have sent something unreadable.
            std::string text = textOf(ctx, "_Err_ReadData");
            // A required failure returns at once, so the closing no-answer notice is not added as
            // well.
            if (silent)
                text += "\n" + textOf(ctx, "_Err_Cause_NoAnswer");
            r.notices.push_back(app::errorNotice("_Err_ReadData", text));
            r.plan.stopped = true;
            return r;
        }
    }
    // Nothing answered and the printer stayed silent: said once, after the
    // rows that could not be read.
    if (!anyAnswered && anySilent)
        r.notices.push_back(
            app::errorNotice("_Err_Cause_NoAnswer", textOf(ctx, "_Err_Cause_NoAnswer")));
    return r;
}

// The outcome starts as Written and is only lowered by an open or write failure.
SetResult runWritePlan(device::Transport& t, const ParameterForm& form) {
    const FormContext& ctx = form.context();
    const FormSpec& table = form.table();
    SetResult r;
    r.outcome = SetOutcome::Written;
    Sessions sessions(t);
    // Once set, skipOptional holds for the rest of the plan, across sessions.
    bool skipOptional = false;
    bool skipSession = false;  // the port of this session did not open
    for (const WireRequest& w : form.writeRequests()) {
        if (w.kind == WireRequest::Kind::NewSession) {
            sessions.next();
            skipSession = false;
            continue;
        }
        if (skipSession || (skipOptional && w.failure == StepFailure::Optional))
            continue;
        // Marked before the port is opened, so a restart request skipped by a failed open still
        // leaves ok() false.
        if (w.kind == WireRequest::Kind::Do && w.name == "reset_printer")
            r.resetRequired = true;
        device::PortSession* port = sessions.port(r.notices, ctx);
        if (!port) {
            r.code = sessions.failedCode;
            // When the table lets writing go on, the rest of this session is skipped and the next
            // session (the restart) is tried; the outcome stays OpenFailed even if later requests
            // succeed.
            if (!table.plan.writeGoesOnAfterOpenFailure) {
                r.outcome = SetOutcome::OpenFailed;
                return r;
            }
            skipSession = true;
            if (r.outcome == SetOutcome::Written)
                r.outcome = SetOutcome::OpenFailed;
            continue;
        }
        commands::Sent sent;
        switch (w.kind) {
            case WireRequest::Kind::SetValue:
                sent = commands::kvSetVal(*port, commands::kvName(w.name), w.text, w.lowerCase);
                break;
            case WireRequest::Kind::SetKey:
                sent = commands::setKey(*port, w.bank, w.key, w.bytes);
                break;
            case WireRequest::Kind::SetKeyText:
                sent = commands::setKeyText(*port, w.bank, w.key, w.text, w.length, false);
                break;
            case WireRequest::Kind::Drain:
                // A drain is recorded as sent without any result being checked.
                commands::keyDrain(*port);
                r.requests.push_back(w);
                continue;
            case WireRequest::Kind::Do:
                sent = commands::kvDo(*port, commands::kvName(w.name));
                if (sent.ok() && w.name == "reset_printer")
                    r.resetSent = true;
                break;
            case WireRequest::Kind::NewSession:
                break;
        }
        if (sent.ok()) {
            r.requests.push_back(w);
            continue;
        }
        // An optional failure is named by its row name, or by the raw field name when the form has
        // no such field.
        if (w.failure == StepFailure::Optional) {
            const int i = form.fieldIndex(w.field);
            r.notices.push_back(
                rowNotice(ctx, "Lang_All_00010013_11",
                          i >= 0 ? form.rowName(static_cast<std::size_t>(i)) : w.field));
            skipOptional = true;
            continue;
        }
        // A required failure keeps the library's code and its failure notice, and ends Set.
        r.code = sent.code;
        r.notices.push_back(sent.failureNotice(t.ctx()));
        r.outcome = SetOutcome::WriteFailed;
        return r;
    }
    // The done message is given only when nothing failed and the table names one.
    if (r.outcome == SetOutcome::Written && !table.plan.setDoneKey.empty())
        r.done = app::infoNotice(table.plan.setDoneKey, textOf(ctx, table.plan.setDoneKey));
    return r;
}

}  // namespace vexa::parameters
