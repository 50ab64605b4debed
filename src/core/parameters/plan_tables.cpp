// The tables of the four windows that keep no parameter block.
//
// T_frmParaSet_KT and T_frmParaSet_KD read every setting as a named value
// (getval) and write it with setval (lower-cased, except the Bluetooth name),
// then restart the printer ("reset_printer" on a port of its own).
// T_frmParaSet_P36 and T_frmParaSet_U52P read and write numbered keys
// (getkey/setkey) with a bank byte of 1 or KeyBank; P36 keeps the values
// with "save_param_zone" before the restart.
//
// A plan step on a field the window leaves inactive (no value) is left out,
// so the permission of an optional row is said once, on the field.
#include "parameters/plan_tables.h"
#include "parameters/item_builders.h"

namespace vexa::parameters {

namespace {

using Test = Condition::Test;

Rule when(std::vector<Condition> all) {
    return Rule{{std::move(all)}};
}
Condition listed(std::string key, bool negate = false) {
    return {Test::ModelListed, std::move(key), 0, negate};
}
Condition listedLoose(std::string key, bool negate = false) {
    return {Test::ModelListedLoose, std::move(key), 0, negate};
}
Condition feature(std::string name, bool negate = false) {
    return {Test::Feature, std::move(name), 0, negate};
}
Condition permission(std::string number) {
    return {Test::Permission, std::move(number), 0, false};
}
Condition fieldShows(std::string control, int index) {
    return {Test::FieldIndexIs, std::move(control), index, false};
}
Condition developerMode() {
    return {Test::DeveloperMode, {}, 0, false};
}

using items::keyed;
using items::literal;
using items::numbers;
using items::shared;
ValueRange clampTo(double min, double max) {
    return {true, min, max, false};
}

PlanStep field(std::string control, std::string progressKey = {}, Rule rule = {},
               StepFailure failure = StepFailure::Quiet) {
    PlanStep s;
    s.kind = StepKind::Field;
    s.target = std::move(control);
    s.progressKey = std::move(progressKey);
    s.when = std::move(rule);
    s.failure = failure;
    return s;
}
PlanStep value(std::string name, std::string progressKey = {}, Rule rule = {}) {
    PlanStep s;
    s.kind = StepKind::Value;
    s.target = std::move(name);
    s.progressKey = std::move(progressKey);
    s.when = std::move(rule);
    return s;
}
PlanStep action(std::string name) {
    PlanStep s;
    s.kind = StepKind::Action;
    s.target = std::move(name);
    return s;
}
PlanStep drain() {
    PlanStep s;
    s.kind = StepKind::Drain;
    return s;
}
PlanStep newSession() {
    PlanStep s;
    s.kind = StepKind::NewSession;
    return s;
}

const std::vector<std::string> kOffOn = {"off", "on"};
const std::vector<std::string> kDisableEnable = {"_Disable", "_Enable"};
constexpr const char* kAntiAdhesionLabel = "Lang_All_00210024_11";
constexpr const char* kColon = "Lang_All_00010002_11";
constexpr const char* kSupported = "Lang_Pos_00010004_11";
constexpr const char* kReadOnly = "Lang_Pos_00010003_11";

// ---- field factories ----

FieldSpec named(std::string control, std::string group, std::string name, Codec codec,
                ControlType shownAs, ItemsSpec items, std::string label) {
    FieldSpec f;
    f.control = std::move(control);
    f.group = std::move(group);
    f.kind = FieldKind::Named;
    f.name = std::move(name);
    f.codec = codec;
    f.shownAs = shownAs;
    f.items = std::move(items);
    f.labelKey = std::move(label);
    return f;
}

FieldSpec namedList(std::string control, std::string group, std::string name, ItemsSpec items,
                    std::string label, Codec codec = Codec::ItemText) {
    return named(std::move(control), std::move(group), std::move(name), codec,
                 ControlType::ComboBox, std::move(items), std::move(label));
}

// A radio group of two items whose value is one of two words: `words[k]` is
// written for item k; a word read selects its item, any other the `other` item.
FieldSpec namedChoice(std::string control, std::string name, std::vector<std::string> words,
                      int other, const std::vector<std::string>& itemKeys, std::string label) {
    FieldSpec f = named(std::move(control), {}, std::move(name), Codec::Words,
                        ControlType::RadioGroup, keyed(itemKeys), std::move(label));
    f.words = std::move(words);
    f.elseIndex = other;
    return f;
}

FieldSpec namedBox(std::string control, std::string group, std::string name, Codec codec,
                   std::string label, KeyFilter filter, int maxChars) {
    FieldSpec f = named(std::move(control), std::move(group), std::move(name), codec,
                        ControlType::Edit, {}, std::move(label));
    f.filter = filter;
    f.maxChars = maxChars;
    f.numeric = false;
    return f;
}

FieldSpec key(std::string control, std::string group, int number, Codec codec, ControlType shownAs,
              ItemsSpec items, std::string label, int length = 1) {
    FieldSpec f;
    f.control = std::move(control);
    f.group = std::move(group);
    f.kind = FieldKind::Key;
    f.key = number;
    f.codec = codec;
    f.shownAs = shownAs;
    f.items = std::move(items);
    f.labelKey = std::move(label);
    f.readLength = length;
    f.writeLength = length;
    return f;
}

// An optional row: with its rule the field is read and written and shows the
// "read and set" hint; without it the field is disabled, has no value and
// shows "read only".
FieldSpec& optionalRow(FieldSpec& f, Rule rule) {
    f.active = std::move(rule);
    f.hintKey = kSupported;
    f.inactiveHintKey = kReadOnly;
    return f;
}

// The anti-adhesion list: the level list, with the tip beside it.
FieldSpec antiAdhesion(FieldSpec f) {
    f.tip = Tip::Level;
    f.tipLabelKey = kAntiAdhesionLabel;
    return f;
}

// ---- the dual-protocol windows ----

// What T_frmParaSet_KT and T_frmParaSet_KD differ in.
struct DualParts {
    std::string name, family;
    bool kt = false;
};

std::string ktKey(const std::string& control) {
    return "FormParaSet_KT_" + control;
}
std::string key219(const std::string& control) {
    return "FormParaSet_219_" + control;
}

// The code-page list of the protocol a text names.
std::vector<ItemsCase> codePagesByProtocol() {
    return {{{"TSC", "TSPL"}, shared(SharedItems::TsplCodePages), {}},
            {{"ZPL"}, shared(SharedItems::ZplCodePages), {}},
            {{}, shared(SharedItems::EplCodePages), {}}};
}

FormSpec dualProtocolForm(const DualParts& p) {
    FormSpec f;
    f.name = p.name;
    f.family = p.family;
    f.layout = Layout::NamedValues;
    f.readFailure = ReadFailure::StayOpen;
    const auto pageKey = [&](const std::string& page) {
        return "FormParaSet_" + p.family + "_" + page;
    };

    // Pages: KT hides the Bluetooth page for NotHaveBT and the Ethernet and
    // serial pages for the models of their built-in lists; its anti-adhesion
    // page shows when its row does (or in developer mode). KD shows its
    // anti-adhesion page with permission 9902010002.
    f.pages.push_back({"tabsPrint", pageKey("tabsPrint"), {}, false});
    f.pages.push_back(
        {"tabsBT", pageKey("tabsBT"), p.kt ? when({listed("NotHaveBT", true)}) : Rule{}, false});
    f.pages.push_back({"tabsEthernet", pageKey("tabsEthernet"),
                       p.kt ? when({feature("KtHideEthernet", true)}) : Rule{}, false});
    f.pages.push_back({"tabsSerial", pageKey("tabsSerial"),
                       p.kt ? when({feature("KtHideSerial", true)}) : Rule{}, false});
    if (p.kt) {
        Rule shown;
        shown.anyOf = {{permission("0135000001")}, {developerMode()}};
        f.pages.push_back({"tabsUserParaB", pageKey("tabsUserParaB"), shown, true});
    } else {
        f.pages.push_back({"tabsB", pageKey("tabsB"), when({permission("9902010002")}), true});
    }
    const std::string antiPage = p.kt ? "tabsUserParaB" : "tabsB";

    // The language group is hidden for OnlyChinese (model + ",").
    f.groups.push_back({"gpbLanguage",
                        key219("gpbLanguage"),
                        "tabsPrint",
                        when({listedLoose("OnlyChinese", true)}),
                        {}});
    f.groups.push_back({"gpbPaper", key219("gpbPaper"), "tabsPrint", {}, {}});
    f.groups.push_back({"gpbPrintSettings", key219("gpbPrintSettings"), "tabsPrint", {}, {}});
    f.groups.push_back({"gpbBluetooth", "_BTSet", "tabsBT", {}, {}});
    f.groups.push_back({"gpbNetwork", key219("gpbNetwork"), "tabsEthernet", {}, {}});
    f.groups.push_back({"gpbSerial", key219("gpbSerial"), "tabsSerial", {}, {}});

    // ---- fields, page by page ----
    // The command language: the designed items, or the names of
    // KTParaSetProList; EPL for HaveEPL (model + ","), DPL for the printer
    // names of KtDpl (KT).
    FieldSpec protocol = namedList("cmbProtocol", "gpbPrintSettings", "ppl", {},
                                   ktKey("lblProtocol"), Codec::Protocol);
    protocol.items = literal({"TSPL", "ZPL"});
    protocol.items.fixed.push_back({"EPL", "", 2, when({listedLoose("HaveEPL")})});
    if (p.kt) {
        protocol.items.fixed.push_back({"DPL", "", 3, when({feature("KtDpl")})});
        protocol.keepsTsc = when({feature("KtKeepTsc")});
        protocol.enabled = when({listedLoose("ProtocolDisable", true)});
    }
    protocol.items.namesFrom = "KTParaSetProList";
    f.fields.push_back(protocol);

    // The code page follows the protocol shown: its list is refilled before
    // the value is shown and whenever the protocol changes.
    FieldSpec codePage =
        namedList("cmbCodepage", "gpbLanguage", "code_page", shared(SharedItems::TsplCodePages),
                  key219("lblCodepage"), Codec::ParenCode);
    codePage.dependence.field = "cmbProtocol";
    codePage.dependence.byField = codePagesByProtocol();
    codePage.dependence.reselectWithValue = "ppl";
    f.fields.push_back(codePage);

    // Paper type in the order of keyword list 1; choosing one sets the
    // detection method (label: transmissive, otherwise reflective).
    FieldSpec paper =
        namedList("cmbJudgePaperMode", "gpbPaper", "media_sensor",
                  keyed({"_PaperType_Label", "_PaperType_BlackMark", "_PaperType_Receipt"}),
                  key219("lblJudgePaperMode"), Codec::Words);
    paper.words = settingWordLists()[1];
    paper.onChange = {"RadioGroup1", {1}, 0};
    f.fields.push_back(paper);

    // Density 0-15 or 0-30: by the protocol read first, then by the protocol
    // chosen (KT: ZPL 0-30 with "15", the others 0-15 with "7"; KD: TSPL
    // 0-15 with "7", the others 0-30 with "15").
    FieldSpec density = namedList("cmbDensity", "gpbPrintSettings", "density", numbers(0, 15),
                                  key219("lblDensity"));
    density.dependence.value = "ppl";
    density.dependence.field = "cmbProtocol";
    if (p.kt) {
        density.dependence.byValue = {{{"zpl", "epl"}, numbers(0, 30), {}},
                                      {{}, numbers(0, 15), {}}};
        density.dependence.byField = {{{"ZPL"}, numbers(0, 30), "15"}, {{}, numbers(0, 15), "7"}};
    } else {
        density.dependence.byValue = {{{"zpl"}, numbers(0, 30), {}}, {{}, numbers(0, 15), {}}};
        density.dependence.byField = {{{"TSPL", "TSC"}, numbers(0, 15), "7"},
                                      {{}, numbers(0, 30), "15"}};
    }
    f.fields.push_back(density);

    f.fields.push_back(namedList("cmbHeatAdj", "gpbPrintSettings", "heat_adj",
                                 shared(SharedItems::HeatSteps), "FormParaSet_207_lblHeatAdj"));
    f.fields.push_back(namedList("cmbPrintSpeed", "gpbPrintSettings", "speed",
                                 shared(SharedItems::PrintSpeeds),
                                 "FormParaSet_207_lblPrintSpeed"));
    FieldSpec printMode = namedList("cmbPrintMode", "gpbPrintSettings", "print_mode",
                                    keyed({ktKey("cmbPrintMode_Item1"), ktKey("cmbPrintMode_Item2"),
                                           ktKey("cmbPrintMode_Item3")}),
                                    ktKey("lblPrintMode"), Codec::Words);
    printMode.words = settingWordLists()[6];
    f.fields.push_back(printMode);

    // Tear-off position: KT -120..120; KD -N..N with N 90 for IsTealOff90
    // (model + ","), else 120, and the hint "-N~+N".
    FieldSpec tearOff =
        namedBox("txtTearOff", "gpbPrintSettings", "tear_off", Codec::Text,
                 "FormParaSet_" + p.family + "_lblTearOff", KeyFilter::SignedNumber, 4);
    tearOff.numeric = true;
    tearOff.range = clampTo(-120, 120);
    if (!p.kt) {
        tearOff.rangeCases = {{when({listedLoose("IsTealOff90")}), clampTo(-90, 90), 3}};
        tearOff.hintText = "{min}~+{max}";
    }
    f.fields.push_back(tearOff);

    f.fields.push_back(namedChoice("gpbAutoPosition", "media_power_up", {"none", "calibation"}, 1,
                                   kDisableEnable, key219("gpbAutoPosition")));
    if (p.kt)
        f.fields.push_back(namedChoice("gpbPrintType", "sw_ribbon", kOffOn, 0,
                                       {"_PrintType1", "_PrintType2"}, key219("gpbPrintType")));
    f.fields.push_back(namedChoice("gpbReprintWhenError", "reprint_after_error", kOffOn, 0,
                                   kDisableEnable, key219("gpbReprintWhenError")));
    f.fields.push_back(namedChoice("RadioGroup1", "sensor_select", {"reflective", "transmissive"},
                                   1, {"FormParaSet_KD_SST_1", "FormParaSet_KD_SST_2"},
                                   "FormParaSet_KD_SST"));
    // Locate the label when the cover closes: its name follows the firmware.
    FieldSpec lid =
        namedChoice("g5", {}, kOffOn, 1, {"_Off", "_On"}, "FormParaSet_" + p.family + "_i9");
    lid.derivedName = {"version", "1.00", "platenin_locat", "platenin_enter_pause"};
    f.fields.push_back(lid);
    for (auto& field : f.fields)
        if (field.group.empty())
            field.page = "tabsPrint";

    // Bluetooth: the name is written as typed, every other value lower-cased.
    FieldSpec btName = namedBox("txtBTName", "gpbBluetooth", "bt_name", Codec::BluetoothName,
                                "_BTName", KeyFilter::BluetoothName, 10);
    btName.lowerCase = false;
    btName.hintKey = key219("lblBTNameLen");
    f.fields.push_back(btName);
    FieldSpec btPassword = namedBox("txtBTPWD", "gpbBluetooth", "bt_pwd", Codec::Text, "_BTPWD",
                                    KeyFilter::BluetoothPassword, 4);
    btPassword.hintKey = key219("lblBTPWDLen");
    f.fields.push_back(btPassword);

    // Ethernet: the twelve boxes, enabled only for a fixed address ("OFF").
    FieldSpec dhcp = namedList("cmbDHCP", "gpbNetwork", "eth_dhcp", literal({"ON", "OFF"}),
                               key219("lblDHCP"), Codec::Words);
    dhcp.words = settingWordLists()[0];
    f.fields.push_back(dhcp);
    const char* boxes[] = {"txtIP", "txtSubnet", "txtGateway"};
    const char* names[] = {"eth_ip", "eth_mask", "eth_gateway"};
    const char* labels[] = {"lblIP", "lblSubnet", "lblGateway"};
    for (int a = 0; a < 3; ++a) {
        const std::string first = std::string(boxes[a]) + "1";
        for (int o = 1; o <= 4; ++o) {
            FieldSpec box = namedBox(
                boxes[a] + std::to_string(o), "gpbNetwork", o == 1 ? names[a] : "", Codec::Address,
                o == 1 ? key219(labels[a]) : std::string(), KeyFilter::Number, 3);
            box.numeric = true;
            box.range = clampTo(0, 255);
            box.enabled = when({fieldShows("cmbDHCP", 1)});
            if (o > 1)
                box.partOf = first;
            f.fields.push_back(box);
        }
    }

    // Serial port.
    f.fields.push_back(namedList("cmbBaudrate", "gpbSerial", "com_baud",
                                 literal({"9600", "19200", "38400", "57600", "115200"}),
                                 key219("lblBaudRate")));
    f.fields.push_back(namedList("cmbDataBits", "gpbSerial", "com_wordlength", literal({"7", "8"}),
                                 ktKey("lblDataBits")));
    f.fields.push_back(namedList("cmbStopBits", "gpbSerial", "com_stopbits", literal({"1", "2"}),
                                 key219("lblStopBits")));
    f.fields.push_back(namedList("cmbParity", "gpbSerial", "com_parity",
                                 literal({"NONE", "ODD", "EVEN"}), key219("lblParity")));

    // Anti-adhesion: a row of its own page, read and set with permission
    // 0135000001 (KT shows the row only then).
    FieldSpec release =
        antiAdhesion(namedList("cmbReleasePaper", {}, "stickers_times", shared(SharedItems::Levels),
                               kAntiAdhesionLabel, Codec::ItemValue));
    release.page = antiPage;
    optionalRow(release, when({permission("0135000001")}));
    if (p.kt)
        release.visible = release.active;
    f.fields.push_back(release);

    for (auto& field : f.fields)
        if (field.page.empty())
            for (const auto& g : f.groups)
                if (g.name == field.group)
                    field.page = g.page;

    // ---- the read ----
    // KT's eight switches: a model of KtNoDhcp … KtNoParity neither reads nor
    // writes that value.
    const auto sw = [&](const char* list) { return p.kt ? when({feature(list, true)}) : Rule{}; };
    const Rule hasBt = p.kt ? when({listed("NotHaveBT", true)}) : Rule{};
    const Rule antiAllowed = when({permission("0135000001")});
    auto& r = f.plan.read;
    if (p.kt) {
        r.push_back(value("ppl", "Lang_All_00210004_12"));
        r.push_back(value("version", "Lang_All_00210179_13"));
    } else {
        r.push_back(value("version"));
        r.push_back(value("ppl"));
    }
    r.push_back(value("bt_mac", "Lang_All_00210129_11", hasBt));
    for (auto [control, label] : {std::pair{"txtBTName", "Lang_All_00210129_12"},
                                  std::pair{"txtBTPWD", "Lang_All_00210129_23"}}) {
        PlanStep s = field(control, label, hasBt);
        s.afterValue = "bt_mac";
        r.push_back(s);
    }
    r.push_back(field("gpbAutoPosition", key219("gpbAutoPosition")));
    if (p.kt)
        r.push_back(field("gpbPrintType", key219("gpbPrintType")));
    r.push_back(field("gpbReprintWhenError", key219("gpbReprintWhenError")));
    r.push_back(field("cmbJudgePaperMode", "Lang_All_00210093_11"));
    r.push_back(field("cmbDensity", "Lang_All_00210095_11"));
    r.push_back(field("cmbDHCP", key219("lblDHCP"), sw("KtNoDhcp")));
    r.push_back(field("txtIP1", "Lang_All_00010029_11", sw("KtNoIp")));
    r.push_back(field("txtSubnet1", "Lang_All_00210127_12", sw("KtNoMask")));
    r.push_back(field("txtGateway1", "Lang_All_00210127_13", sw("KtNoGateway")));
    r.push_back(field("cmbHeatAdj", "FormParaSet_207_lblHeatAdj"));
    r.push_back(field("cmbPrintSpeed", "Lang_All_00210096_11"));
    r.push_back(field("cmbProtocol", "Lang_All_00210004_12"));
    r.push_back(field("cmbCodepage", "Lang_All_00210218_11"));
    r.push_back(field("cmbBaudrate", "Lang_All_00210190_12", sw("KtNoBaud")));
    r.push_back(field("cmbDataBits", "Lang_All_00210190_13", sw("KtNoDataBits")));
    if (p.kt) {
        r.push_back(field("cmbStopBits", "Lang_All_00210190_14", sw("KtNoStopBits")));
        r.push_back(field("cmbParity", "Lang_All_00210190_15", sw("KtNoParity")));
        r.push_back(field("cmbPrintMode", "Lang_All_00210093_12"));
        r.push_back(field("txtTearOff", ktKey("lblTearOff")));
        r.push_back(field("RadioGroup1", "FormParaSet_KD_SST"));
    } else {
        r.push_back(field("cmbParity", "Lang_All_00210190_15"));
        r.push_back(field("cmbStopBits", "Lang_All_00210190_14"));
        r.push_back(field("cmbPrintMode", "Lang_All_00210093_12"));
        r.push_back(field("txtTearOff", "FormParaSet_KD_lblTearOff"));
        r.push_back(field("RadioGroup1", "FormParaSet_KD_SST"));
    }
    r.push_back(field("g5", "FormParaSet_" + p.family + "_i9"));
    r.push_back(field("cmbReleasePaper", kAntiAdhesionLabel, antiAllowed, StepFailure::Optional));
    if (!p.kt)
        for (auto& step : r)
            step.progressKey.clear();  // KD reads without status texts

    // ---- Set ----
    // The addresses only for a fixed address (cmbDHCP item 1), under the
    // DHCP switch and their own; an address with a blank box is not sent.
    const auto address = [&](const char* list) {
        Rule rule = when({fieldShows("cmbDHCP", 1)});
        if (p.kt) {
            rule.anyOf[0].push_back(feature("KtNoDhcp", true));
            rule.anyOf[0].push_back(feature(list, true));
        }
        return rule;
    };
    auto& w = f.plan.write;
    if (p.kt) {
        w.push_back(field("cmbProtocol"));
        w.push_back(field("txtBTName", {}, hasBt));
        w.push_back(field("txtBTPWD", {}, hasBt));
        w.push_back(field("gpbAutoPosition"));
        w.push_back(field("gpbPrintType"));
    } else {
        w.push_back(field("txtBTName"));
        w.push_back(field("txtBTPWD"));
        w.push_back(field("gpbAutoPosition"));
    }
    w.push_back(field("gpbReprintWhenError"));
    w.push_back(field("cmbCodepage"));
    w.push_back(field("cmbJudgePaperMode"));
    w.push_back(field("cmbDensity"));
    w.push_back(field("cmbDHCP", {}, sw("KtNoDhcp")));
    w.push_back(field("txtIP1", {}, address("KtNoIp")));
    w.push_back(field("txtSubnet1", {}, address("KtNoMask")));
    w.push_back(field("txtGateway1", {}, address("KtNoGateway")));
    w.push_back(field("cmbHeatAdj"));
    w.push_back(field("cmbPrintSpeed"));
    if (!p.kt)
        w.push_back(field("cmbProtocol"));
    w.push_back(field("cmbBaudrate", {}, sw("KtNoBaud")));
    w.push_back(field("cmbDataBits", {}, sw("KtNoDataBits")));
    if (p.kt) {
        w.push_back(field("cmbStopBits", {}, sw("KtNoStopBits")));
        w.push_back(field("cmbParity", {}, sw("KtNoParity")));
    } else {
        w.push_back(field("cmbParity"));
        w.push_back(field("cmbStopBits"));
    }
    w.push_back(field("RadioGroup1"));
    w.push_back(field("g5"));
    w.push_back(field("cmbPrintMode"));
    w.push_back(field("txtTearOff"));
    w.push_back(field("cmbReleasePaper", {}, antiAllowed, StepFailure::Optional));
    // The restart request goes on a port of its own.
    w.push_back(newSession());
    w.push_back(action("reset_printer"));
    f.plan.statusTexts = p.kt;
    if (p.kt)
        f.statusBar = "StatusBarA";

    // The Bluetooth password: 4 characters while its box is enabled (KT
    // hides the Bluetooth page for NotHaveBT).
    f.setChecks.push_back({SetCheckSpec::Kind::Length, "txtBTPWD", 4, 4, "_Err_BTPWD_Len", true});
    return f;
}

// ---- the mobile-series windows ----

constexpr const char* kBtName = "txtBTName";

}  // namespace

FormSpec ktForm() {
    return dualProtocolForm({"T_frmParaSet_KT", "KT", true});
}

FormSpec kdForm() {
    return dualProtocolForm({"T_frmParaSet_KD", "KD", false});
}

FormSpec p36Form() {
    FormSpec f;
    f.name = "T_frmParaSet_P36";
    f.family = "P36";
    f.layout = Layout::KeyFrames;
    f.readFailure = ReadFailure::StayOpenSetDisabled;
    f.startsWithoutSelection = true;
    f.pages.push_back({"tabsPara", "FormParaSet_P36_tabsPara", {}, true});
    f.pages.push_back({"tabsBT", "FormParaSet_P36_tabsBT", when({listed("P36_WithBT")}), false});
    f.groups.push_back({"gpbBluetooth", "_BTSet", "tabsBT", {}, {}});

    // Every key is read with KeyBank and written with bank 1, except the
    // anti-adhesion value and the code page (KeyBank both ways).
    const auto p36Key = [](std::string control, std::string group, int number, Codec codec,
                           ControlType shownAs, ItemsSpec items, std::string label,
                           int length = 1) {
        FieldSpec k = key(std::move(control), std::move(group), number, codec, shownAs,
                          std::move(items), std::move(label), length);
        k.readBank = Bank::KeyBank;
        return k;
    };
    FieldSpec name =
        p36Key(kBtName, "gpbBluetooth", 0x68, Codec::Text, ControlType::Edit, {}, "_BTName", 12);
    name.numeric = false;
    name.filter = KeyFilter::BluetoothName;
    name.maxChars = 10;
    name.hintKey = "FormParaSet_F27_lblBTNameLen";
    f.fields.push_back(name);
    FieldSpec password =
        p36Key("txtBTPWD", "gpbBluetooth", 0x69, Codec::Text, ControlType::Edit, {}, "_BTPWD", 6);
    password.writeLength = 4;
    password.numeric = false;
    password.filter = KeyFilter::BluetoothPassword;
    password.maxChars = 4;
    password.hintKey = "FormParaSet_219_lblBTPWDLen";
    f.fields.push_back(password);
    f.fields.push_back(p36Key("chkSimplePairing", "gpbBluetooth", 0x6A, Codec::InvertedCheck,
                              ControlType::CheckBox, literal({"0", "1"}),
                              "FormParaSet_F27_chkSimplePairing"));

    // The rows of the parameter page, in the row manager's order.
    f.fields.push_back(p36Key("cmbDensity", {}, 0xCB, Codec::ItemNumber, ControlType::ComboBox,
                              numbers(0, 15), "FormParaSet_U52_lblDensity"));
    // Paper mode: item 1 (black mark) is byte 2, item 2 (gap label) byte 1.
    f.fields.push_back(
        p36Key("cmbDetectMode", {}, 0xCE, Codec::ItemValue, ControlType::ComboBox,
               keyed({"FormParaSet_P47_cmbDetectMode_Item1", "FormParaSet_P47_cmbDetectMode_Item2",
                      "FormParaSet_P47_cmbDetectMode_Item3"},
                     {0, 2, 1}),
               "FormParaSet_P47_lblDetectMode"));
    // Speeds "4".."7"; P36SpeedMin2 starts at 2, P36SpeedMax5 ends at 5;
    // other models with permission 0123000053 take the printer's own range.
    ItemsSpec speeds = numbers(4, 7);
    speeds.alternatives = {
        {when({feature("P36SpeedMin2"), feature("P36SpeedMax5")}), numbers(2, 5)},
        {when({feature("P36SpeedMax5")}), numbers(4, 5)},
        {when({feature("P36SpeedMin2")}), numbers(2, 7)},
    };
    speeds.lowestFrom = "min_speed";
    speeds.highestFrom = "max_speed";
    f.fields.push_back(p36Key("cmbPrintSpeed", {}, 0xCA, Codec::ItemNumber, ControlType::ComboBox,
                              speeds, "FormParaSet_207_lblPrintSpeed"));
    FieldSpec stop = p36Key("txtPrintToStop", {}, 0xD0, Codec::StopDots, ControlType::Edit, {},
                            "FormParaSet_U52_lblPrintToStop", 2);
    stop.filter = KeyFilter::SignedNumber;
    stop.maxChars = 3;
    stop.range = clampTo(-10, 10);
    stop.hintText = "(-10~10)mm";
    f.fields.push_back(stop);
    FieldSpec release =
        antiAdhesion(p36Key("cmbReleasePaper", {}, 0x1A0, Codec::ItemValue, ControlType::ComboBox,
                            shared(SharedItems::Levels), kAntiAdhesionLabel));
    release.writeBank = Bank::KeyBank;
    optionalRow(release, when({feature("AntiAdhesion")}));
    f.fields.push_back(release);
    FieldSpec codePage =
        p36Key("cmbCodepage", {}, 0x142, Codec::ItemValue, ControlType::ComboBox,
               shared(SharedItems::MobileCodePages), "FormParaSet_P36_lblCodepage", 2);
    codePage.writeBank = Bank::KeyBank;
    codePage.visible = when({permission("0142020002")});
    codePage.active = codePage.visible;
    f.fields.push_back(codePage);
    for (auto& field : f.fields)
        field.page = field.group.empty() ? "tabsPara" : "tabsBT";

    const Rule bt = when({listed("P36_WithBT")});
    // The printer's own speed range, on a port of its own.
    const Rule ownSpeeds = when(
        {feature("P36SpeedMin2", true), feature("P36SpeedMax5", true), permission("0123000053")});
    auto& r = f.plan.read;
    r.push_back(value("max_speed", {}, ownSpeeds));
    r.push_back(value("min_speed", {}, ownSpeeds));
    r.push_back(newSession());
    r.push_back(drain());
    for (const char* control : {kBtName, "txtBTPWD", "chkSimplePairing"})
        r.push_back(field(control, {}, bt, StepFailure::Required));
    for (const char* control : {"cmbDetectMode", "cmbDensity", "cmbPrintSpeed", "txtPrintToStop"})
        r.push_back(field(control, {}, {}, StepFailure::Required));
    r.push_back(field("cmbReleasePaper", {}, {}, StepFailure::Optional));
    r.push_back(field("cmbCodepage", {}, {}, StepFailure::Required));

    auto& w = f.plan.write;
    w.push_back(drain());
    for (const char* control : {kBtName, "txtBTPWD", "chkSimplePairing"})
        w.push_back(field(control, {}, bt));
    for (const char* control : {"cmbDetectMode", "cmbDensity", "cmbPrintSpeed", "txtPrintToStop"})
        w.push_back(field(control));
    w.push_back(field("cmbReleasePaper", {}, {}, StepFailure::Optional));
    w.push_back(field("cmbCodepage"));
    w.push_back(action("save_param_zone"));
    w.push_back(newSession());
    w.push_back(drain());
    w.push_back(action("reset_printer"));
    f.plan.setDoneKey = "_ParaSet_OK";
    f.setChecks.push_back({SetCheckSpec::Kind::Length, "txtBTPWD", 4, 4, "_Err_BTPWD_Len", true});
    return f;
}

FormSpec u52pForm() {
    FormSpec f;
    f.name = "T_frmParaSet_U52P";
    f.family = "U52P";
    f.layout = Layout::KeyFrames;
    f.readFailure = ReadFailure::StayOpen;
    f.startsWithoutSelection = true;
    f.singleColumn = true;

    const auto combo = [](std::string control, int number, Codec codec, ItemsSpec items,
                          std::string label) {
        return key(std::move(control), {}, number, codec, ControlType::ComboBox, std::move(items),
                   std::move(label));
    };
    f.fields.push_back(
        combo("cmbDensity", 0xCB, Codec::ItemIndex, numbers(1, 5), "FormParaSet_U52_lblDensity"));
    f.fields.push_back(combo("cmbPrintSpeed", 0xCA, Codec::ItemNumber, numbers(5, 10),
                             "FormParaSet_207_lblPrintSpeed"));
    f.fields.push_back(combo("cmbBaudRate", 0x6C, Codec::ItemIndex,
                             literal({"4800", "9600", "19200", "38400", "57600", "115200"}),
                             "FormParaSet_U52_lblBaudRate"));
    f.fields.push_back(combo("cmbBuzzerSound", 0x194, Codec::ItemIndex, numbers(0, 3),
                             "FormParaSet_U52_lblBuzzerSound"));
    f.fields.push_back(combo("cmbBackLight", 0x19E, Codec::ItemIndex, numbers(0, 3),
                             "FormParaSet_U52_lblBackLight"));
    // The print-stop distance: -99..99 in a box of two characters (three for
    // U52PStopWideBox); how it is stored follows U52PStopPlain and
    // U52PStopTwosComplement.
    FieldSpec stop = key("txtPrintToStop", {}, 0xD0, Codec::StopDistance, ControlType::Edit, {},
                         "FormParaSet_U52_lblPrintToStop", 2);
    stop.filter = KeyFilter::SignedNumber;
    stop.maxChars = 2;
    stop.range = clampTo(-99, 99);
    stop.rangeCases = {{when({feature("U52PStopWideBox")}), clampTo(-99, 99), 3}};
    stop.hintText = "(-99 - 99)";
    stop.plainStop = when({feature("U52PStopPlain")});
    stop.twosComplementStop = when({feature("U52PStopTwosComplement")});
    f.fields.push_back(stop);

    // The optional rows, each with KeyBank both ways and its permission.
    FieldSpec reprint = combo("cmbReprint", 0xEC, Codec::ItemValue, shared(SharedItems::TwoStates),
                              "Lang_All_00210109_11");
    FieldSpec paper = combo("cmbDetectMode", 0xCE, Codec::ItemValue,
                            shared(SharedItems::ThreeStates), "Lang_All_00210093_11");
    FieldSpec release = antiAdhesion(combo("cmbReleasePaper", 0x1A0, Codec::ItemValue,
                                           shared(SharedItems::Levels), kAntiAdhesionLabel));
    optionalRow(reprint, when({permission("0125000001")}));
    optionalRow(paper, when({permission("0121000001")}));
    optionalRow(release, when({feature("AntiAdhesion")}));
    for (FieldSpec* row : {&reprint, &paper, &release}) {
        row->readBank = row->writeBank = Bank::KeyBank;
        row->labelSuffixKey = kColon;
        f.fields.push_back(*row);
    }
    // The minimum learning length (black-mark height): read with bank 1,
    // written with KeyBank; Set checks it is a whole number of 8..999.
    FieldSpec learn = key("txtMinLearnLength", {}, 0xEE, Codec::Number, ControlType::Edit, {},
                          "Lang_All_00210139_11", 2);
    learn.writeBank = Bank::KeyBank;
    learn.numeric = false;
    learn.maxChars = 3;
    learn.range = {false, 8, 999, false};
    optionalRow(learn, when({permission("0140000001")}));
    learn.hintText = "{min}~{max}[Lang_All_00210105_11] ({hint})";
    f.fields.push_back(learn);

    auto& r = f.plan.read;
    for (const char* control : {"cmbDensity", "cmbPrintSpeed", "cmbBaudRate", "cmbBuzzerSound",
                                "cmbBackLight", "txtPrintToStop"})
        r.push_back(field(control, {}, {}, StepFailure::Required));
    for (const char* control : {"cmbReprint", "cmbDetectMode", "cmbReleasePaper"})
        r.push_back(field(control, {}, {}, StepFailure::Optional));
    r.push_back(field("txtMinLearnLength"));

    auto& w = f.plan.write;
    for (const char* control : {"cmbDensity", "cmbPrintSpeed", "cmbBaudRate", "cmbBuzzerSound",
                                "cmbBackLight", "txtPrintToStop"})
        w.push_back(field(control));
    // A failed optional write skips the optional writes after it.
    for (const char* control : {"cmbReprint", "cmbDetectMode", "cmbReleasePaper"})
        w.push_back(field(control, {}, {}, StepFailure::Optional));
    w.push_back(field("txtMinLearnLength"));
    // The restart request, also when the port did not open for the values.
    w.push_back(newSession());
    w.push_back(action("reset_printer"));
    f.plan.writeGoesOnAfterOpenFailure = true;
    f.plan.setDoneKey = "msgSRP";
    f.setChecks.push_back({SetCheckSpec::Kind::WholeNumber, "txtMinLearnLength", 8, 999,
                           "Lang_All_00010021_11", false});
    return f;
}

}  // namespace vexa::parameters
