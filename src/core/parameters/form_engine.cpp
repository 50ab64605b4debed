/*
 * Evaluates a parameter window described by a table. It builds each field's items, evaluates the
 * page, group and field rules into visibility and enabling, and converts between control values
 * and either a fixed byte block or a plan of named values and keys. ParameterForm holds per field
 * the items, the shown value, the read state, the printer's answer and whether the user chose it.
 * showBlock or showPlanRead fill it from the printer, chooseItem, typeText, assign and
 * restoreValue change it as a user would, and setRefusal, blockToWrite and writeRequests turn the
 * result into what Set sends. List refills run from chosenBy and from Value steps, so later reads
 * and choices see the new items.
 */
#include "parameters/form_engine.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "app/message_values.h"
#include "app/numbers.h"
#include "app/text_utils.h"
#include "commands/kv_frames.h"

namespace vexa::parameters {

namespace {

// Upper-case hex pairs joined by single blanks: {0x0A, 0xFF} gives "0A FF" and no bytes give "".
std::string describeBytes(const Bytes& bytes) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : bytes)
        out += std::string(out.empty() ? "" : " ") + hex[b >> 4] + hex[b & 15];
    return out;
}

// A missing language function or an empty text falls back to the key itself, so a bare context
// still shows a word.
std::string textOf(const FormContext& ctx, const std::string& key) {
    std::string t = ctx.text ? ctx.text(key) : std::string();
    return t.empty() ? key : t;
}

// The text of a list item. Without any language (a bare context) the item
// is named by its key.
std::string itemTextOf(const FormContext& ctx, const std::string& key) {
    // The item texts are asked first, then the window texts, then the key is used as it is.
    if (ctx.itemText) {
        std::string t = ctx.itemText(key);
        if (!t.empty())
            return t;
    }
    std::string t = ctx.text ? ctx.text(key) : std::string();
    return t.empty() ? key : t;
}

// Each test needs its lookup in the context; when the lookup is missing the test is false before
// negation, so a negated test on a bare context holds.
bool conditionHolds(const Condition& c, const FormSpec& form, const FormContext& ctx,
                    const FieldValues& values) {
    using Test = Condition::Test;
    bool result = false;
    switch (c.test) {
        case Test::ModelListed:
            // ModelListed asks listHasModel; ModelListedLoose only searches for the model followed
            // by a comma, which also matches a longer model name that ends in the same characters.
            result = ctx.capability && app::listHasModel(ctx.model, ctx.capability(c.arg));
            break;
        case Test::ModelListedLoose:
            result =
                ctx.capability && ctx.capability(c.arg).find(ctx.model + ",") != std::string::npos;
            break;
        case Test::ModelInText:
            // ModelInText searches the condition's own argument, not a capability text.
            result = c.arg.find(ctx.model + ",") != std::string::npos;
            break;
        case Test::Feature:
            // Feature and permission tests hold only when the lookup returns exactly 1.
            result = ctx.feature && ctx.feature(c.arg) == 1;
            break;
        case Test::Permission:
            result = ctx.permission && ctx.permission(c.arg) == 1;
            break;
        case Test::FieldIndexIs: {
            // An unknown field, or one not yet in the values being built, makes the test false.
            const int i = form.fieldIndex(c.arg);
            result = i >= 0 && static_cast<std::size_t>(i) < values.size() &&
                     values[static_cast<std::size_t>(i)].index == c.value;
            break;
        }
        case Test::Never:
            result = false;
            break;
        case Test::DeveloperMode:
            result = ctx.developerMode;
            break;
    }
    return c.negate ? !result : result;
}

// A whole number typed into a box; a text that is none counts as 0 (the
// edit check never lets one through).
long long numberOf(const std::string& text) {
    // "12 " gives 12, while "abc" or "" gives 0.
    return app::parseDecimal(app::trimBlanks(text)).value_or(0);
}

// The whole trimmed text must be one finite number: "3.3" passes, while "3.3V", "" and "inf" fail
// and leave out unchanged.
bool parseVolts(const std::string& text, double& out) {
    const std::string t = app::trimBlanks(text);
    double v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

// A value outside the items falls back to item 0 (7 with 3 items gives 0); with no items there is
// no choice at all (-1).
int indexOrZero(int value, std::size_t count) {
    if (count == 0)
        return -1;
    return value >= 0 && static_cast<std::size_t>(value) < count ? value : 0;
}

std::vector<std::string> textsOf(const std::vector<Item>& items) {
    std::vector<std::string> t;
    t.reserve(items.size());
    for (const auto& i : items)
        t.push_back(i.text);
    return t;
}

// Reads one field from the block at its offsets; the kind decides whether the bytes become an item
// index or a box's text.
FieldValue splitField(const FieldSpec& f, const std::vector<Item>& items, const ParamBlock& b) {
    const auto byte = [&](int at) { return static_cast<int>(b[static_cast<std::size_t>(at)]); };
    // Words are little-endian: bytes 0x90, 0x01 give 0x0190 = 400.
    const auto word = [&](int at) { return static_cast<unsigned>(byte(at) | (byte(at + 1) << 8)); };
    FieldValue v;
    switch (f.kind) {
        case FieldKind::Index:
        case FieldKind::Charset:
            v.index = indexOrZero(byte(f.at[0]), items.size());
            break;
        case FieldKind::Flag:
            // A Flag reads any non-zero byte as 1, while a Check reads only exactly 1 as 1, so a
            // byte 2 shows 1 in one and 0 in the other.
            v.index = byte(f.at[0]) == 0 ? 0 : 1;
            break;
        case FieldKind::Check:
            v.index = byte(f.at[0]) == 1 ? 1 : 0;
            break;
        case FieldKind::LengthWord:
            // The stored word is eight times the shown number: 400 shows "50".
            v.text = std::to_string(word(f.at[0]) >> 3);
            break;
        case FieldKind::Number:
        case FieldKind::Octet:
            v.text = std::to_string(byte(f.at[0]));
            break;
        case FieldKind::Heat: {
            const int value = byte(f.at[0]);
            // A non-zero second byte marks a negative heat: bytes 251, 1 give -5, and the item
            // whose text is "-5" is chosen.
            const int shown = byte(f.at[0] + 1) != 0 ? value - 256 : value;
            v.index = selectItemByText(textsOf(items), std::to_string(shown));
            break;
        }
        case FieldKind::Speed: {
            const int s = byte(f.at[0]);
            const int n = static_cast<int>(items.size());
            // Byte s stands for item s-2: with 5 items, 2 gives item 0 and 6 gives item 4, while 1
            // or 7 fall back to item 0.
            v.index = n == 0 ? -1 : (s >= 2 && s < n + 2 ? s - 2 : 0);
            break;
        }
        case FieldKind::CodePage:
            // The code page is found by its name among the item texts, not by position.
            v.index = selectItemByText(textsOf(items), codePageNameOf(byte(f.at[0])));
            break;
        case FieldKind::Text:
            // f.width bytes from the first offset become the box's text.
            v.text = bytesToWord(b.data() + f.at[0], static_cast<std::size_t>(f.width));
            break;
        case FieldKind::VoltageWord:
            v.text = voltsOfWord(word(f.at[0]));
            break;
        case FieldKind::PaperCodeAndIndex:
            // The second offset holds the item index plus indexBias: with a bias of 1, byte 3
            // chooses item 2.
            v.index = indexOrZero(byte(f.at[1]) - f.indexBias, items.size());
            break;
        case FieldKind::ItemValue: {
            // The first item whose value equals the byte is chosen, else item 0 (or none without
            // items).
            v.index = items.empty() ? -1 : 0;
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (items[i].value == byte(f.at[0])) {
                    v.index = static_cast<int>(i);
                    break;
                }
            }
            break;
        }
        case FieldKind::Named:
        case FieldKind::Key:
            break;  // not in a block
    }
    return v;
}

// The inverse of splitField, writing only the field's own bytes; a list kind without a chosen item
// leaves its bytes as they were, and put keeps only the low 8 bits of any value.
void replaceField(const FieldSpec& f, const std::vector<Item>& items, const FieldValue& v,
                  ParamBlock& b) {
    const auto put = [&](int at, long long value) {
        b[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(value & 0xFF);
    };
    const auto putWord = [&](int at, long long value) {
        put(at, value & 0xFF);
        put(at + 1, (value >> 8) & 0xFF);
    };
    const bool chosen = v.index >= 0 && static_cast<std::size_t>(v.index) < items.size();
    const Item* item = chosen ? &items[static_cast<std::size_t>(v.index)] : nullptr;
    switch (f.kind) {
        case FieldKind::Index:
            if (item)
                put(f.at[0], v.index);
            break;
        case FieldKind::Charset:
            if (item)
                put(f.at[0], charsetNumberOf(item->text));
            break;
        case FieldKind::Flag:
            // Flag and Check write 1 only for index 1 and 0 otherwise, even with no item chosen.
            put(f.at[0], v.index == 1 ? 1 : 0);
            break;
        case FieldKind::Check:
            put(f.at[0], v.index == 1 ? 1 : 0);
            break;
        case FieldKind::LengthWord:
            // A shown 50 becomes 400, written 0x90, 0x01; masking to 16 bits makes 8192 write 0.
            putWord(f.at[0], (numberOf(v.text) * 8) & 0xFFFF);
            break;
        case FieldKind::Number:
        case FieldKind::Octet:
            // Only the low byte is kept: 300 is written as 44.
            put(f.at[0], numberOf(v.text));
            break;
        case FieldKind::Heat:
            if (item) {
                const long long h = numberOf(item->text);
                // -5 is written 251 with 0xFF after it and 10 as 10 with 0, so splitField reads
                // both back unchanged.
                put(f.at[0], h < 0 ? h + 256 : h);
                put(f.at[0] + 1, h < 0 ? 0xFF : 0);
            }
            break;
        case FieldKind::Speed:
            if (item)
                put(f.at[0], numberOf(item->text));
            break;
        case FieldKind::CodePage:
            if (item)
                put(f.at[0], codePageNumberOf(item->text));
            break;
        case FieldKind::Text: {
            // The text is cut or zero-padded to exactly f.width bytes, so a shorter text clears
            // the bytes of a longer one.
            const Bytes bytes = textToBytes(v.text);
            for (int i = 0; i < f.width; ++i)
                put(f.at[0] + i, static_cast<std::size_t>(i) < bytes.size() ? bytes[i] : 0);
            break;
        }
        case FieldKind::VoltageWord: {
            double volts = 0;
            // A box text that is no number is written as 0 volts.
            if (!parseVolts(v.text, volts))
                volts = 0;
            putWord(f.at[0], wordOfVolts(volts));
            break;
        }
        case FieldKind::PaperCodeAndIndex:
            if (item) {
                // Both bytes are written: the item's value at the first offset, its index plus
                // indexBias at the second.
                put(f.at[0], item->value);
                put(f.at[1], v.index + f.indexBias);
            }
            break;
        case FieldKind::ItemValue:
            if (item)
                put(f.at[0], item->value);
            break;
        case FieldKind::Named:
        case FieldKind::Key:
            break;  // not in a block
    }
}

// The words refusal messages use for a control's kind.
const char* controlWord(ControlType t) {
    switch (t) {
        case ControlType::ComboBox:
            return "a list";
        case ControlType::RadioGroup:
            return "a choice of two";
        case ControlType::CheckBox:
            return "a check box";
        case ControlType::Edit:
            return "a box";
    }
    return "a field";
}

}  // namespace

// ---- volts ----

std::string voltsOfWord(unsigned word) {
    char buf[32];
    // The word is taken as a 12-bit reading of 3.3 volts, shown with one decimal: 4096 gives "3.3"
    // and 0 gives "0.0".
    std::snprintf(buf, sizeof buf, "%.1f", word * 3.3 / 4096.0);
    return buf;
}

// The inverse, rounded to the nearest word: 3.3 gives 4096; zero, negative or NaN volts give 0 and
// anything above 65535 is clamped.
unsigned wordOfVolts(double volts) {
    const double w = std::round(volts * 4096.0 / 3.3);
    if (!(w > 0))
        return 0;
    return w > 65535.0 ? 65535u : static_cast<unsigned>(w);
}

// ---- items and rules ----

namespace {

using ValuesRead = std::map<std::string, std::string>;

std::vector<Item> valueItems(const ValueItems& list) {
    std::vector<Item> items;
    items.reserve(list.size());
    for (const auto& v : list)
        items.push_back({v.text, v.value});
    return items;
}

// The first alternative whose rule holds supplies the items; then a shared list, then the fixed
// items, then the numeric range. Rules here see an empty form and no values, so only context tests
// decide.
std::vector<Item> itemsOfSpec(const ItemsSpec& spec, const FormContext& ctx,
                              const ValuesRead* read) {
    static const FormSpec kNoForm;
    for (const auto& a : spec.alternatives)
        if (ruleHolds(a.when, kNoForm, ctx, {}))
            return itemsOfSpec(a.items, ctx, read);
    std::vector<Item> items;
    const auto addTexts = [&](const ItemTexts& texts) {
        // A shared text list's items take their position as value.
        int v = 0;
        for (const auto& t : texts)
            items.push_back({t, v++});
    };
    const TextLookup lookup = [&ctx](const std::string& key) { return itemTextOf(ctx, key); };
    switch (spec.shared) {
        case SharedItems::CodePages:
            addTexts(codePageList());
            return items;
        case SharedItems::Charsets:
            addTexts(charsetList());
            return items;
        case SharedItems::PrintSpeeds:
            addTexts(printSpeedList(ctx.maxPrintSpeed));
            return items;
        case SharedItems::HeatSteps:
            // 21 steps from -50 to 50 by 5; their values are positions, so "-50" is 0 and "0" is
            // 10.
            for (int h = -50; h <= 50; h += 5)
                items.push_back({std::to_string(h), static_cast<int>(items.size())});
            return items;
        case SharedItems::Levels:
            // The wide list is offered only when the feature returns exactly kLevelMaxWide.
            return valueItems(levelItems(ctx.feature && ctx.feature("LevelListMax") == kLevelMaxWide
                                             ? kLevelMaxWide
                                             : kLevelMaxNarrow,
                                         lookup));
        case SharedItems::TwoStates:
            return valueItems(twoStateItems(lookup));
        case SharedItems::ThreeStates:
            return valueItems(threeStateItems(0, lookup));
        case SharedItems::MobileCodePages:
            return valueItems(
                mobileCodePageItems(ctx.feature && ctx.feature("MobileCodePageA") == 1));
        case SharedItems::TsplCodePages:
            addTexts(tsplCodePageList());
            return items;
        case SharedItems::ZplCodePages:
            addTexts(zplCodePageList());
            return items;
        case SharedItems::EplCodePages:
            addTexts(eplCodePageList());
            return items;
        case SharedItems::None:
            break;
    }
    if (!spec.fixed.empty()) {
        // The names of a capability key replace the items always offered.
        std::vector<std::string> names;
        if (!spec.namesFrom.empty() && ctx.capability)
            for (const auto& n : app::splitText(ctx.capability(spec.namesFrom), ','))
                if (!app::trimBlanks(n).empty())
                    names.push_back(app::trimBlanks(n));
        bool named = false;
        for (const auto& fixedItem : spec.fixed) {
            // With capability names, they are inserted once where the first always-offered fixed
            // item stands, and every always-offered item is dropped; without names those items
            // stay.
            if (fixedItem.offered.always() && !names.empty()) {
                if (!named)
                    for (const auto& n : names)
                        items.push_back({n, static_cast<int>(items.size())});
                named = true;
                continue;
            }
            // Any other fixed item is offered only when its rule holds for this context.
            if (!ruleHolds(fixedItem.offered, kNoForm, ctx, {}))
                continue;
            items.push_back(
                {fixedItem.key.empty() ? fixedItem.text : itemTextOf(ctx, fixedItem.key),
                 fixedItem.value});
        }
        return items;
    }
    int from = spec.from;
    int to = spec.to;
    // The printer's own range: both ends read as whole numbers, in order.
    if (read && !spec.lowestFrom.empty() && !spec.highestFrom.empty()) {
        const auto lo = read->find(spec.lowestFrom);
        const auto hi = read->find(spec.highestFrom);
        if (lo != read->end() && hi != read->end()) {
            const auto l = app::parseDecimal(app::trimBlanks(lo->second));
            const auto h = app::parseDecimal(app::trimBlanks(hi->second));
            if (l && h && *h >= *l && *h - *l < 256) {
                from = static_cast<int>(*l);
                to = static_cast<int>(*h);
            }
        }
    }
    for (int n = from; n <= to; ++n)
        items.push_back({std::to_string(n), n - from});
    return items;
}

// The case of a dependent list a text chooses.
const ItemsCase* caseFor(const std::vector<ItemsCase>& cases, const std::string& text) {
    for (const auto& c : cases) {
        if (c.texts.empty())
            return &c;
        for (const auto& t : c.texts)
            if (app::equalsNoCase(t, text))
                return &c;
    }
    return nullptr;
}

}  // namespace

// Items before any read: no dependence and the table's own numeric range.
std::vector<Item> itemsOf(const FieldSpec& field, const FormContext& ctx) {
    return itemsOfSpec(field.items, ctx, nullptr);
}

// A value read that the field depends on chooses a case's items; when it was not read or no case
// fits, the field's own items are used, with the printer's range if read.
std::vector<Item> itemsOf(const FieldSpec& field, const FormContext& ctx,
                          const std::map<std::string, std::string>& valuesRead) {
    const ItemsDependence& d = field.dependence;
    if (!d.value.empty()) {
        const auto it = valuesRead.find(d.value);
        if (it != valuesRead.end())
            if (const ItemsCase* c = caseFor(d.byValue, it->second))
                return itemsOfSpec(c->items, ctx, &valuesRead);
    }
    return itemsOfSpec(field.items, ctx, &valuesRead);
}

// A rule is an OR of AND terms; a rule that is not always() and has no terms never holds.
bool ruleHolds(const Rule& rule, const FormSpec& form, const FormContext& ctx,
               const FieldValues& values) {
    if (rule.always())
        return true;
    for (const auto& term : rule.anyOf) {
        bool all = true;
        for (const auto& c : term) {
            if (!conditionHolds(c, form, ctx, values)) {
                all = false;
                break;
            }
        }
        if (all)
            return true;
    }
    return false;
}

// Visible needs the page, group and field rules; active is the field rule alone; enabled also
// needs visible, active and the group's enabled rule, so a hidden field is never enabled but can
// still be active.
FieldState fieldState(const FormSpec& form, std::size_t i, const FormContext& ctx,
                      const FieldValues& values) {
    const FieldSpec& f = form.fields.at(i);
    FieldState s;
    const PageSpec* page = f.page.empty() ? nullptr : form.page(f.page);
    const GroupSpec* group = f.group.empty() ? nullptr : form.group(f.group);
    s.visible = (!page || ruleHolds(page->visible, form, ctx, values)) &&
                (!group || ruleHolds(group->visible, form, ctx, values)) &&
                ruleHolds(f.visible, form, ctx, values);
    s.active = ruleHolds(f.active, form, ctx, values);
    s.enabled = s.visible && s.active && (!group || ruleHolds(group->enabled, form, ctx, values)) &&
                ruleHolds(f.enabled, form, ctx, values);
    return s;
}

// ---- split and replace ----

namespace {

// One list per field index, built without any value read.
std::vector<std::vector<Item>> itemsOfAll(const FormSpec& form, const FormContext& ctx) {
    std::vector<std::vector<Item>> items;
    items.reserve(form.fields.size());
    for (const auto& f : form.fields)
        items.push_back(itemsOf(f, ctx));
    return items;
}

// Fields are split in table order, and each active rule sees the values split so far: a test on an
// earlier field sees its new value, one on a later field its default. Inactive fields keep index
// -1 and an empty text.
FieldValues splitWith(const FormSpec& form, const FormContext& ctx,
                      const std::vector<std::vector<Item>>& items, const ParamBlock& block) {
    FieldValues values(form.fields.size());
    for (std::size_t i = 0; i < form.fields.size(); ++i) {
        const FieldSpec& f = form.fields[i];
        if (!ruleHolds(f.active, form, ctx, values))
            continue;
        values[i] = splitField(f, items[i], block);
    }
    return values;
}

// Starting from the block as read keeps every byte no shown, active field covers; the block is
// sealed only after all fields are written, so it sees the final bytes.
ParamBlock replaceWith(const FormSpec& form, const FormContext& ctx,
                       const std::vector<std::vector<Item>>& items, const FieldValues& values,
                       const ParamBlock& asRead) {
    ParamBlock block = asRead;
    for (std::size_t i = 0; i < form.fields.size() && i < values.size(); ++i) {
        const FieldState s = fieldState(form, i, ctx, values);
        if (!s.visible || !s.active)
            continue;
        replaceField(form.fields[i], items[i], values[i], block);
    }
    device::sealParamBlock(block);
    return block;
}

}  // namespace

// Items are built anew for each call, so they reflect the context at this moment.
FieldValues splitSetting(const FormSpec& form, const FormContext& ctx, const ParamBlock& block) {
    return splitWith(form, ctx, itemsOfAll(form, ctx), block);
}

ParamBlock replacePrintSetting(const FormSpec& form, const FormContext& ctx,
                               const FieldValues& values, const ParamBlock& asRead) {
    return replaceWith(form, ctx, itemsOfAll(form, ctx), values, asRead);
}

// Boxes start empty for text and plan fields and at "0" for block numbers; lists start without an
// item when the table says so, else at item 0, or none when there are no items. Active rules are
// evaluated in field order, as in splitWith.
FieldValues defaultValues(const FormSpec& form, const FormContext& ctx) {
    FieldValues values(form.fields.size());
    for (std::size_t i = 0; i < form.fields.size(); ++i) {
        const FieldSpec& f = form.fields[i];
        if (!ruleHolds(f.active, form, ctx, values))
            continue;
        if (controlTypeOf(f) == ControlType::Edit)
            values[i].text = f.kind == FieldKind::Text || !f.usesBlock() ? "" : "0";
        else if (form.startsWithoutSelection && controlTypeOf(f) == ControlType::ComboBox)
            values[i].index = -1;
        else
            values[i].index = itemsOf(f, ctx).empty() ? -1 : 0;
    }
    return values;
}

// ---- ParameterForm ----

ParameterForm::ParameterForm(const FormSpec& table, FormContext ctx)
    : table_(&table), ctx_(std::move(ctx)) {
    // Every per-field vector is sized to the table's field count; all later indexing relies on
    // that size.
    items_ = itemsOfAll(table, ctx_);
    values_ = defaultValues(table, ctx_);
    const std::size_t n = table.fields.size();
    readState_.assign(n, ReadState::NotRead);
    readValue_.assign(n, {});
    answers_.assign(n, {});
    why_.assign(n, {});
    chosen_.assign(n, false);
}

std::string ParameterForm::text(const std::string& key) const {
    return textOf(ctx_, key);
}

std::vector<std::string> ParameterForm::itemTexts(std::size_t i) const {
    return textsOf(items_.at(i));
}

// The text messages and corrections show: a box's text, a list's item text or "" without an item,
// and a choice's or check box's index as "0" or "1".
std::string ParameterForm::shownValue(std::size_t i) const {
    const FieldValue& v = values_.at(i);
    switch (controlTypeOf(field(i))) {
        case ControlType::Edit:
            return v.text;
        case ControlType::ComboBox:
            return v.index >= 0 && static_cast<std::size_t>(v.index) < items_[i].size()
                       ? items_[i][static_cast<std::size_t>(v.index)].text
                       : std::string();
        default:
            return v.index < 0 ? std::string() : std::to_string(v.index);
    }
}

FieldState ParameterForm::state(std::size_t i) const {
    return fieldState(*table_, i, ctx_, values_);
}

std::vector<FieldState> ParameterForm::states() const {
    std::vector<FieldState> s;
    for (std::size_t i = 0; i < fieldCount(); ++i)
        s.push_back(state(i));
    return s;
}

// An unknown group is not visible; a known one also needs its page visible.
bool ParameterForm::groupVisible(std::string_view name) const {
    const GroupSpec* g = table_->group(name);
    if (!g)
        return false;
    return ruleHolds(g->visible, *table_, ctx_, values_) && pageVisible(g->page);
}

bool ParameterForm::groupEnabled(std::string_view name) const {
    const GroupSpec* g = table_->group(name);
    return g && groupVisible(name) && ruleHolds(g->enabled, *table_, ctx_, values_);
}

// A field or group on no page counts as on a visible page.
bool ParameterForm::pageVisible(std::string_view name) const {
    if (name.empty())
        return true;
    const PageSpec* p = table_->page(name);
    return p && ruleHolds(p->visible, *table_, ctx_, values_);
}

// An inactive field shows its own hint for that state when it has one.
std::string ParameterForm::hintKey(std::size_t i) const {
    const FieldSpec& f = field(i);
    if (!state(i).active && !f.inactiveHintKey.empty())
        return f.inactiveHintKey;
    return f.hintKey;
}

// The block is kept for blockToWrite, the values are split from it and no field counts as chosen.
// Each shown, active field is then written into a copy: where that would change its bytes, Set
// would send something other than what was read, so the field is listed. A Flag byte 2, for
// example, shows 1 and writes 1.
void ParameterForm::showBlock(const ParamBlock& block) {
    asRead_ = block;
    values_ = splitWith(*table_, ctx_, items_, block);
    std::fill(chosen_.begin(), chosen_.end(), false);
    // What the window writes back otherwise than it was read.
    blockCorrections_.clear();
    ParamBlock again = block;
    for (std::size_t i = 0; i < fieldCount(); ++i) {
        const FieldState st = state(i);
        // An inactive field is LeftOut even when visible, because splitWith did not read it.
        readState_[i] = st.active ? ReadState::Read : ReadState::LeftOut;
        if (!st.visible || !st.active)
            continue;
        replaceField(field(i), items_[i], values_[i], again);
        Bytes read;
        bool differs = false;
        for (int at : fieldBytes(field(i))) {
            const auto b = static_cast<std::size_t>(at);
            differs = differs || again[b] != block[b];
            read.push_back(block[b]);
        }
        if (differs) {
            readState_[i] = ReadState::Corrected;
            blockCorrections_.push_back({field(i).control, "bytes " + describeBytes(read),
                                         shownValue(i),
                                         "the window shows it so and writes what it shows"});
        }
    }
}

// ---- windows that keep no block ----

std::vector<std::size_t> ParameterForm::partsOf(std::size_t i) const {
    std::vector<std::size_t> parts = {i};
    for (std::size_t k = i + 1; k < fieldCount() && field(k).partOf == field(i).control; ++k)
        parts.push_back(k);
    return parts;
}

// A rule that is always() counts as off here; only a rule with terms that hold turns a codec
// option on.
CodecRules ParameterForm::codecRules(std::size_t i) const {
    const FieldSpec& f = field(i);
    CodecRules r;
    r.keepsTsc = !f.keepsTsc.always() && ruleHolds(f.keepsTsc, *table_, ctx_, values_);
    r.plainStop = !f.plainStop.always() && ruleHolds(f.plainStop, *table_, ctx_, values_);
    r.twosComplementStop =
        !f.twosComplementStop.always() && ruleHolds(f.twosComplementStop, *table_, ctx_, values_);
    return r;
}

// Without a fitting case the items and value stay as they were and false is returned. With select,
// the item whose text equals the case's select is chosen, else item 0, or none when empty.
bool ParameterForm::refill(std::size_t i, const std::vector<ItemsCase>& cases,
                           const std::string& controlling, bool select) {
    const ItemsCase* c = caseFor(cases, controlling);
    if (!c)
        return false;
    items_[i] = itemsOfSpec(c->items, ctx_, &valuesRead_);
    if (select) {
        int k = items_[i].empty() ? -1 : 0;
        for (std::size_t n = 0; n < items_[i].size(); ++n)
            if (!c->select.empty() && items_[i][n].text == c->select)
                k = static_cast<int>(n);
        values_[i].index = k;
    }
    return true;
}

// Every part is decoded together and gets the same state, read value, answer and reason; on an
// Unread result the shown values stay, but the parts are marked Failed.
void ParameterForm::decodeInto(std::size_t i, const PrinterValue& value) {
    const std::vector<std::size_t> parts = partsOf(i);
    std::vector<FieldValue> shown;
    for (std::size_t k : parts)
        shown.push_back(values_[k]);
    const DecodeResult r = decodeValue(field(i), items_[i], value, codecRules(i), shown);
    ReadState st = ReadState::Read;
    switch (r.status) {
        case Decoded::Shown:
            break;
        case Decoded::Corrected:
            st = ReadState::Corrected;
            break;
        case Decoded::NotAnItem:
            st = ReadState::NotAnItem;
            break;
        case Decoded::Unread:
            st = ReadState::Failed;
            break;
    }
    for (std::size_t n = 0; n < parts.size(); ++n) {
        if (st != ReadState::Failed)
            values_[parts[n]] = shown[n];
        readState_[parts[n]] = st;
        readValue_[parts[n]] = value;
        // Only an answered value keeps its text, so corrections show the bytes instead.
        answers_[parts[n]] = value.answered ? value.text : std::string();
        why_[parts[n]] = r.why;
    }
}

// Steps and results are paired by position; results past the plan and steps without a result are
// ignored. A read that was stopped or whose port never opened is marked stopped.
void ParameterForm::showPlanRead(const PlanRead& read) {
    // Everything as before any read, then the answers step by step.
    items_ = itemsOfAll(*table_, ctx_);
    values_ = defaultValues(*table_, ctx_);
    const std::size_t n = fieldCount();
    readState_.assign(n, ReadState::NotRead);
    readValue_.assign(n, {});
    answers_.assign(n, {});
    why_.assign(n, {});
    chosen_.assign(n, false);
    valuesRead_.clear();
    planShown_ = true;
    readStopped_ = read.stopped || !read.opened;
    anyRead_ = false;
    const auto& steps = table_->plan.read;
    for (std::size_t s = 0; s < steps.size() && s < read.steps.size(); ++s) {
        const PlanStep& step = steps[s];
        const StepResult& r = read.steps[s];
        // A Value step stores its text, and every list that depends on it or takes its range from
        // it is refilled and reset, so field steps after it decode against the new items; the
        // Value step must come before them in the plan.
        if (step.kind == StepKind::Value) {
            if (r.outcome != StepResult::Outcome::Answered)
                continue;
            valuesRead_[step.target] = r.value.text;
            // The lists that follow this value: filled anew (item 0, or none).
            for (std::size_t i = 0; i < n; ++i) {
                const FieldSpec& f = field(i);
                if (f.dependence.value != step.target && f.items.lowestFrom != step.target &&
                    f.items.highestFrom != step.target)
                    continue;
                items_[i] = itemsOf(f, ctx_, valuesRead_);
                values_[i].index = items_[i].empty() || table_->startsWithoutSelection ? -1 : 0;
            }
            continue;
        }
        if (step.kind != StepKind::Field)
            continue;
        const int at = fieldIndex(step.target);
        if (at < 0)
            continue;
        const auto i = static_cast<std::size_t>(at);
        const FieldSpec& f = field(i);
        switch (r.outcome) {
            // A step not reached stays NotRead; a left-out step marks all of its parts.
            case StepResult::Outcome::NotReached:
                continue;
            case StepResult::Outcome::LeftOut:
                for (std::size_t k : partsOf(i))
                    readState_[k] = ReadState::LeftOut;
                continue;
            case StepResult::Outcome::Answered:
            case StepResult::Outcome::Failed:
                break;
        }
        // A list that follows another field is filled for what it shows.
        if (f.dependence.dependsOnField() && f.dependence.byValue.empty()) {
            const int c = fieldIndex(f.dependence.field);
            if (c >= 0)
                refill(i, f.dependence.byField, shownValue(static_cast<std::size_t>(c)), false);
        }
        // A named answer is kept under the reply's name, or the field's name without one, for
        // dependences later in the plan.
        if (f.kind == FieldKind::Named && r.outcome == StepResult::Outcome::Answered)
            valuesRead_[r.name.empty() ? f.name : r.name] = r.value.text;
        // A failed step is decoded from an empty answer.
        decodeInto(i, r.outcome == StepResult::Outcome::Answered ? r.value : PrinterValue{});
        anyRead_ = anyRead_ || r.outcome == StepResult::Outcome::Answered;
    }
}

// A block window is unread until a block is shown. In a plan window only Failed, or NotRead after
// a plan read was shown, counts as unread; LeftOut, Corrected and NotAnItem count as read.
bool ParameterForm::unread(std::size_t i) const {
    if (usesBlock())
        return !hasBlock();
    const ReadState st = readState_.at(i);
    return st == ReadState::Failed || (st == ReadState::NotRead && planShown_);
}

// A block window can set once it holds a block; a plan window needs at least one answer, and a
// stopped read blocks Set only for tables that keep the window open with Set disabled.
bool ParameterForm::canSet() const {
    if (usesBlock())
        return hasBlock();
    // Nothing read (the port did not open, nothing answered): nothing to set.
    if (!planShown_ || !anyRead_)
        return false;
    return !(readStopped_ && table_->readFailure == ReadFailure::StayOpenSetDisabled);
}

// Fields the user chose are left out, since their read value no longer matters, and so are address
// boxes, whose owner's entry stands for them. The read side is the printer's text, or its bytes
// when it gave none.
std::vector<Correction> ParameterForm::corrections() const {
    if (usesBlock())
        return blockCorrections_;
    std::vector<Correction> out;
    for (std::size_t i = 0; i < fieldCount(); ++i) {
        if (chosen_[i] || !field(i).partOf.empty())
            continue;
        if (readState_[i] != ReadState::Corrected && readState_[i] != ReadState::NotAnItem)
            continue;
        const std::string read =
            answers_[i].empty() ? describeBytes(readValue_[i].bytes) : answers_[i];
        out.push_back({field(i).control, read, shownValue(i), why_[i]});
    }
    return out;
}

// The message leads with the field's row and control name, and the value is what the field shows
// now.
ApplyResult ParameterForm::refuse(ApplyStatus status, std::size_t i, std::string why) const {
    ApplyResult r;
    r.status = status;
    r.message = fieldWords(i) + ": " + why;
    r.value = shownValue(i);
    return r;
}

// Checks run in the order hidden, disabled, box, item range; a choice that passes goes through
// chosenBy so its dependent lists follow.
ApplyResult ParameterForm::chooseItem(std::size_t i, int index) {
    const FieldState s = state(i);
    if (!s.visible)
        return refuse(ApplyStatus::Hidden, i, "the window does not show this field");
    if (!s.enabled)
        return refuse(ApplyStatus::Disabled, i,
                      "the field is disabled for this printer" + whyDisabled(i));
    if (controlTypeOf(field(i)) == ControlType::Edit)
        return refuse(ApplyStatus::NotAnItem, i, "this is a box, not a list");
    if (index < 0 || static_cast<std::size_t>(index) >= items_[i].size())
        return refuse(ApplyStatus::NotAnItem, i,
                      "there is no item #" + std::to_string(index) + " (" +
                          std::to_string(items_[i].size()) + " items)");
    values_[i].index = index;
    chosenBy(i);
    return {ApplyStatus::Ok, {}, shownValue(i)};
}

// Marks the field chosen, refills every list whose dependence names this control (choosing the
// case's item) and marks them chosen, then applies the field's onChange.
void ParameterForm::chosenBy(std::size_t i) {
    chosen_[i] = true;
    const FieldSpec& f = field(i);
    const std::string shown = shownValue(i);
    for (std::size_t k = 0; k < fieldCount(); ++k) {
        const ItemsDependence& d = field(k).dependence;
        if (d.field != f.control)
            continue;
        // The case the user's choice selects, taken before the refill, so it can be compared with
        // the case the printer's own value would select.
        const ItemsCase* now = caseFor(d.byField, shown);
        if (!refill(k, d.byField, shown, true))
            continue;
        chosen_[k] = true;
        // The value read is shown again when the printer's own value chose
        // this list (the code page of the protocol the printer runs).
        if (!d.reselectWithValue.empty() && readState_[k] != ReadState::NotRead &&
            readState_[k] != ReadState::Failed) {
            const auto it = valuesRead_.find(d.reselectWithValue);
            if (it != valuesRead_.end()) {
                std::string printer = it->second;
                if (app::equalsNoCase(printer, "tsc"))
                    printer = "tspl";
                if (caseFor(d.byField, printer) == now) {
                    std::vector<FieldValue> v = {values_[k]};
                    decodeValue(field(k), items_[k], readValue_[k], codecRules(k), v);
                    values_[k] = v[0];
                }
            }
        }
    }
    // The target's index comes from indexFor at the chosen index, else otherwise; the target is
    // marked chosen, but its own dependent lists are not refilled.
    if (f.onChange.used()) {
        const int target = fieldIndex(f.onChange.field);
        if (target >= 0) {
            const int index = values_[i].index;
            const int k = index >= 0 && static_cast<std::size_t>(index) < f.onChange.indexFor.size()
                              ? f.onChange.indexFor[static_cast<std::size_t>(index)]
                              : f.onChange.otherwise;
            values_[static_cast<std::size_t>(target)].index = k;
            chosen_[static_cast<std::size_t>(target)] = true;
        }
    }
}

ApplyResult ParameterForm::typeText(std::size_t i, std::string_view text) {
    const FieldState s = state(i);
    if (!s.visible)
        return refuse(ApplyStatus::Hidden, i, "the window does not show this field");
    if (!s.enabled)
        return refuse(ApplyStatus::Disabled, i,
                      "the field is disabled for this printer" + whyDisabled(i));
    return applyText(i, text);
}

// Checks run in order: list, key filter, character count. Plan texts only refuse quotes and line
// breaks in named values; block fields and numeric plan boxes (not Text) go through the edit check
// for the current range and must then parse as a number. The checked text is stored and returned,
// which is how applyAssignments sees an adjustment.
ApplyResult ParameterForm::applyText(std::size_t i, std::string_view text) {
    const FieldSpec& f = field(i);
    if (controlTypeOf(f) != ControlType::Edit)
        return refuse(ApplyStatus::NotAnItem, i, "this is a list, not a box");
    if (!textAllowed(f.filter, text))
        return refuse(
            ApplyStatus::RefusedCharacter, i,
            "'" + app::valueForMessage(text) + "' holds a character the box does not take");
    const int maxChars = maxCharsOf(i);
    // The limit counts characters, not bytes, and comes from the first range case that holds.
    if (maxChars > 0 && characterCount(text) > static_cast<std::size_t>(maxChars))
        return refuse(ApplyStatus::TooLong, i,
                      "the box takes at most " + std::to_string(maxChars) + " characters");
    std::string value(text);
    if (!f.usesBlock() && !f.numeric) {
        // A text, or a number whose range Set checks.
        if (f.kind == FieldKind::Named && value.find_first_of("\"\r\n") != std::string::npos)
            return refuse(ApplyStatus::RefusedCharacter, i,
                          "a value cannot hold a double quote or a line break");
    } else if (f.kind != FieldKind::Text) {
        value = checkValue(value, rangeOf(i));
        double volts = 0;
        const bool number = f.kind == FieldKind::VoltageWord
                                ? parseVolts(value, volts)
                                : app::parseDecimal(app::trimBlanks(value)).has_value();
        if (!number)
            return refuse(ApplyStatus::NotANumber, i,
                          "'" + app::valueForMessage(text) + "' is not a number");
    }
    values_[i].text = value;
    chosen_[i] = true;
    return {ApplyStatus::Ok, {}, value};
}

// Checks the name, visibility and enabling: an inactive field is always refused, a disabled one
// unless allowDisabled. Boxes go to applyText; lists take "#N", choices and check boxes also "0"
// or "1", else the item text, matched exactly first and then without case.
ApplyResult ParameterForm::assign(std::string_view control, std::string_view value,
                                  bool allowDisabled) {
    const int at = fieldIndex(control);
    if (at < 0) {
        ApplyResult r;
        r.status = ApplyStatus::UnknownField;
        r.message = app::valueForMessage(control) + ": " + table_->name + " has no such field";
        return r;
    }
    const auto i = static_cast<std::size_t>(at);
    const FieldState s = state(i);
    if (!s.visible)
        return refuse(ApplyStatus::Hidden, i, "the window does not show this field");
    if (!s.active || (!s.enabled && !allowDisabled))
        return refuse(ApplyStatus::Disabled, i,
                      "the field is disabled for this printer" + whyDisabled(i));
    const ControlType type = controlTypeOf(field(i));
    if (type == ControlType::Edit)
        return applyText(i, value);
    const auto& items = items_[i];
    int chosen = -1;
    if (!value.empty() && value[0] == '#') {
        long long n = -1;
        // "#2" with 3 items chooses item 2; "#3" or "#x" finds nothing and falls through to the
        // refusal.
        if (app::parseNumber(value.substr(1), 0, static_cast<long long>(items.size()) - 1, n))
            chosen = static_cast<int>(n);
    } else if (type != ControlType::ComboBox && (value == "0" || value == "1")) {
        chosen = value == "0" ? 0 : 1;
    } else {
        for (std::size_t k = 0; k < items.size() && chosen < 0; ++k)
            if (items[k].text == value)
                chosen = static_cast<int>(k);
        for (std::size_t k = 0; k < items.size() && chosen < 0; ++k)
            if (app::equalsNoCase(items[k].text, value))
                chosen = static_cast<int>(k);
    }
    // A choice or check box has only items 0 and 1, so a higher index found by text or "#N" is
    // refused.
    if (type != ControlType::ComboBox && chosen > 1)
        chosen = -1;
    if (chosen < 0) {
        std::string list;
        for (std::size_t k = 0; k < items.size(); ++k)
            list += (k ? ", " : "") + ("\"" + items[k].text + "\"");
        // For a choice or check box the refusal lists "0, 1" instead of the item texts.
        if (type != ControlType::ComboBox)
            list = "0, 1";
        return refuse(ApplyStatus::NotAnItem, i,
                      "'" + app::valueForMessage(value) + "' is not a value of " +
                          controlWord(type) + " (" + list + ", or #N for item N)");
    }
    values_[i].index = chosen;
    chosenBy(i);
    return {ApplyStatus::Ok, {}, shownValue(i)};
}

// Lists and unknown names go to assign with disabled fields allowed. A box needs only to be
// visible and active; instead of the key filter and edit check, its value is tested against what
// the printer could have held, so one printer's values reach another unchanged.
ApplyResult ParameterForm::restoreValue(std::string_view control, std::string_view value) {
    const int at = fieldIndex(control);
    if (at < 0 || controlTypeOf(field(static_cast<std::size_t>(at))) != ControlType::Edit)
        return assign(control, value, true);
    const auto i = static_cast<std::size_t>(at);
    const FieldState s = state(i);
    if (!s.visible)
        return refuse(ApplyStatus::Hidden, i, "the window does not show this field");
    if (!s.active)
        return refuse(ApplyStatus::Disabled, i,
                      "the field is disabled for this printer" + whyDisabled(i));
    const FieldSpec& f = field(i);
    const std::string text(value);
    const auto outside = [&](const std::string& what) {
        return refuse(ApplyStatus::NotANumber, i, "'" + text + "' is not " + what);
    };
    switch (f.kind) {
        case FieldKind::Number:
        case FieldKind::Octet:
        case FieldKind::LengthWord: {
            // Digits only, 0 to 255, or 0 to 8191 for a length word (65535 divided by 8): "-1" and
            // " 5" are refused, and "007" is stored as "7".
            const long long max = f.kind == FieldKind::LengthWord ? 0xFFFF >> 3 : 0xFF;
            long long n = -1;
            if (!app::parseNumber(text, 0, max, n) || text.empty() ||
                text.find_first_not_of("0123456789") != std::string::npos)
                return outside("a number 0-" + std::to_string(max));
            values_[i].text = std::to_string(n);
            break;
        }
        case FieldKind::VoltageWord: {
            double volts = 0;
            // The voltage must be non-negative and no more than the largest word's 52.8 volts plus
            // 0.05; the text is stored as given.
            if (!parseVolts(text, volts) || volts < 0 || wordOfVolts(volts) > 0xFFFF ||
                volts > 65535 * 3.3 / 4096 + 0.05)
                return outside("a voltage this box can hold");
            values_[i].text = text;
            break;
        }
        case FieldKind::Text: {
            std::size_t count = 0;
            bool ok = true;
            // Characters of codes up to 255 are one UTF-16 unit each.
            for (const char16_t c : utf8ToUtf16(text)) {
                ok = ok && c >= 33 && c <= 255;
                ++count;
            }
            if (!ok || count > static_cast<std::size_t>(f.width))
                return outside("a text of at most " + std::to_string(f.width) +
                               " characters of codes 33 to 255");
            values_[i].text = text;
            break;
        }
        case FieldKind::Named:
        case FieldKind::Key: {
            // As the printer held it: a whole number for a number box, else
            // a text the request can carry (and a key can hold).
            if (f.numeric) {
                if (!app::parseDecimal(app::trimBlanks(text)))
                    return outside("a whole number");
            } else if (text.find_first_of("\"\r\n") != std::string::npos) {
                return outside("a value a request can carry (no double quote or line break)");
            } else if (f.kind == FieldKind::Key && f.codec == Codec::Text &&
                       characterCount(text) > static_cast<std::size_t>(f.writeLength)) {
                return outside("a text of at most " + std::to_string(f.writeLength) +
                               " characters");
            }
            values_[i].text = text;
            break;
        }
        default:
            break;
    }
    chosen_[i] = true;
    return {ApplyStatus::Ok, {}, values_[i].text};
}

// Names the first rule that fails, in the order active, group enabled, field enabled; visibility
// is not considered, and "" means none fails.
std::string ParameterForm::whyDisabled(std::size_t i) const {
    const FieldSpec& f = field(i);
    const GroupSpec* g = f.group.empty() ? nullptr : table_->group(f.group);
    const Rule* rule = nullptr;
    if (!ruleHolds(f.active, *table_, ctx_, values_))
        rule = &f.active;
    else if (g && !ruleHolds(g->enabled, *table_, ctx_, values_))
        rule = &g->enabled;
    else if (!ruleHolds(f.enabled, *table_, ctx_, values_))
        rule = &f.enabled;
    return rule ? " (it is enabled when " + ruleInWords(*rule) + ")" : std::string();
}

// Each condition becomes words; FieldIndexIs names the row and the item as shown, or "#N" when the
// index is past its items, and a rule that gives no words reads "always".
std::string ParameterForm::ruleInWords(const Rule& rule) const {
    using Test = Condition::Test;
    const std::string out = joinRule(rule, [this](const Condition& c) -> std::string {
        switch (c.test) {
            case Test::FieldIndexIs: {
                // The row's label and the item's text, as the window shows them.
                const int k = fieldIndex(c.arg);
                std::string item = "#" + std::to_string(c.value);
                if (k >= 0 && c.value >= 0 &&
                    static_cast<std::size_t>(c.value) < items_[static_cast<std::size_t>(k)].size())
                    item =
                        items_[static_cast<std::size_t>(k)][static_cast<std::size_t>(c.value)].text;
                return (k >= 0 ? rowName(static_cast<std::size_t>(k)) : c.arg) +
                       (c.negate ? " is not set to \"" : " is set to \"") + item + "\"";
            }
            case Test::ModelListed:
            case Test::ModelListedLoose:
            case Test::ModelInText:
                return c.negate ? "the printer is another model"
                                : "the printer is a model that offers it";
            case Test::Feature:
                return c.negate ? "the printer lacks the feature" : "the printer has the feature";
            case Test::Permission:
                return c.negate ? "your rights do not allow it" : "your rights allow it";
            case Test::Never:
                return c.negate ? "always" : "never";
            case Test::DeveloperMode:
                return std::string("developer mode is ") + (c.negate ? "off" : "on");
        }
        return {};
    });
    return out.empty() ? "always" : out;
}

// Checks run in order and the first failure is returned: nothing read, the password length when
// the field is enabled, then the table's checks on enabled fields. Block windows stop there; plan
// windows then name every written row with a part neither chosen nor usable.
SetRefusal ParameterForm::setRefusal() const {
    SetRefusal r;
    if (!hasRead()) {
        r.check = SetCheck::NoBlock;
        return r;
    }
    const auto refuse = [&](SetCheck check, std::size_t i, std::string key, std::string text,
                            bool error) {
        r.check = check;
        r.fields = {field(i).control};
        r.key = std::move(key);
        r.text = std::move(text);
        r.error = error;
        return r;
    };
    if (table_->password == PasswordRule::WhenEnabled) {
        const int i = fieldIndex(table_->passwordField);
        // The password must be exactly 4 characters after trimming blanks, counted as characters,
        // not bytes.
        if (i >= 0 && state(static_cast<std::size_t>(i)).enabled &&
            characterCount(app::trimBlanks(values_[static_cast<std::size_t>(i)].text)) != 4)
            return refuse(SetCheck::PasswordLength, static_cast<std::size_t>(i), "_Err_BTPWD_Len",
                          text("_Err_BTPWD_Len"), true);
    }
    for (const SetCheckSpec& c : table_->setChecks) {
        const int at = fieldIndex(c.field);
        if (at < 0 || !state(static_cast<std::size_t>(at)).enabled)
            continue;
        const auto i = static_cast<std::size_t>(at);
        const std::string value = app::trimBlanks(values_[i].text);
        switch (c.kind) {
            case SetCheckSpec::Kind::Length:
                // A Length check requires exactly c.min characters.
                if (characterCount(value) != static_cast<std::size_t>(c.min))
                    return refuse(c.messageKey == "_Err_BTPWD_Len" ? SetCheck::PasswordLength
                                                                   : SetCheck::CheckFailed,
                                  i, c.messageKey, text(c.messageKey), c.error);
                break;
            case SetCheckSpec::Kind::WholeNumber: {
                long long n = 0;
                // A WholeNumber check needs a number from c.min to c.max; the message fills {0}
                // with the row, {1} with min and {2} with max.
                if (!app::parseNumber(value, c.min, c.max, n) || value.empty()) {
                    std::string message = text(c.messageKey);
                    message = app::fillPlaceholder(message, "{0}", rowName(i));
                    message = app::fillPlaceholder(message, "{1}", std::to_string(c.min));
                    message = app::fillPlaceholder(message, "{2}", std::to_string(c.max));
                    return refuse(SetCheck::CheckFailed, i, c.messageKey, message, c.error);
                }
                break;
            }
        }
    }
    if (usesBlock())
        return r;
    // Set never sends a value the printer did not give and the user did not
    // choose: an unread value, a list left without an item.
    std::string rows;
    for (std::size_t i : fieldsWritten()) {
        for (std::size_t k : partsOf(i)) {
            // A list part blocks Set when it has no item or is unread and the user did not choose
            // it.
            const bool noItem =
                controlTypeOf(field(k)) == ControlType::ComboBox && values_[k].index < 0;
            if (chosen_[k] || (!unread(k) && !noItem))
                continue;
            r.fields.push_back(field(k).control);
            std::string row = rowName(i);
            // A value that was no item is quoted as the printer gave it, as text or as bytes.
            if (readState_[k] == ReadState::NotAnItem && !answers_[k].empty())
                row += " (\"" + answers_[k] + "\")";
            else if (readState_[k] == ReadState::NotAnItem)
                row += " (" + describeBytes(readValue_[k].bytes) + ")";
            rows += (rows.empty() ? "" : ", ") + row;
            // One unusable part is enough to name the row, so each row appears once.
            break;
        }
    }
    if (!rows.empty()) {
        r.check = SetCheck::NeedsChoice;
        r.key = "_Err_ParamChoose";
        r.text = text("_Err_ParamChoose");
        r.text = app::fillPlaceholder(r.text, "{0}", rows);
        r.error = true;
    }
    return r;
}

// The step's own rule must hold; non-field steps then always run. A field step needs a known,
// active field, and a hidden field is still written when it was read or chosen, skipped only when
// unread and unchosen. i is set only for field steps.
bool ParameterForm::stepWrites(const PlanStep& step, std::size_t& i) const {
    if (!ruleHolds(step.when, *table_, ctx_, values_))
        return false;
    if (step.kind != StepKind::Field)
        return true;
    const int at = fieldIndex(step.target);
    if (at < 0)
        return false;
    i = static_cast<std::size_t>(at);
    const FieldState st = state(i);
    if (!st.active)
        return false;
    // A value the window hides cannot be chosen: what could not be read of
    // it is not sent.
    if (!st.visible && unread(i) && !chosen_[i])
        return false;
    return true;
}

std::vector<std::size_t> ParameterForm::fieldsWritten() const {
    std::vector<std::size_t> out;
    // A block window writes every shown, active field into the block.
    if (usesBlock()) {
        for (std::size_t i = 0; i < fieldCount(); ++i) {
            const FieldState st = state(i);
            if (st.visible && st.active)
                out.push_back(i);
        }
        return out;
    }
    for (const PlanStep& step : table_->plan.write) {
        std::size_t i = 0;
        if (step.kind == StepKind::Field && stepWrites(step, i))
            out.push_back(i);
    }
    return out;
}

// Block windows give no requests, since they send the block from blockToWrite. Steps keep the
// plan's order; drains, actions and new sessions pass through, Value steps send nothing, and a
// field is encoded from all of its parts.
std::vector<WireRequest> ParameterForm::writeRequests() const {
    std::vector<WireRequest> out;
    if (usesBlock())
        return out;
    for (const PlanStep& step : table_->plan.write) {
        std::size_t i = 0;
        if (!stepWrites(step, i))
            continue;
        WireRequest w;
        w.failure = step.failure;
        switch (step.kind) {
            case StepKind::Drain:
                w.kind = WireRequest::Kind::Drain;
                out.push_back(w);
                continue;
            case StepKind::Action:
                w.kind = WireRequest::Kind::Do;
                w.name = step.target;
                out.push_back(w);
                continue;
            case StepKind::NewSession:
                w.kind = WireRequest::Kind::NewSession;
                out.push_back(w);
                continue;
            case StepKind::Value:
                continue;  // nothing to write
            case StepKind::Field:
                break;
        }
        const FieldSpec& f = field(i);
        std::vector<FieldValue> parts;
        for (std::size_t k : partsOf(i))
            parts.push_back(values_[k]);
        const std::optional<WireValue> v = encodeValue(f, items_[i], parts, codecRules(i));
        // A field with nothing to send leaves out its step without refusing Set; setRefusal has
        // already named unread values.
        if (!v)
            continue;
        w.field = f.control;
        if (f.kind == FieldKind::Named) {
            w.kind = WireRequest::Kind::SetValue;
            w.name = f.name;
            // The name depends on whether a value read starts with the prefix; when that value was
            // never read, otherwise is used.
            if (f.derivedName.used()) {
                const auto it = valuesRead_.find(f.derivedName.fromValue);
                const bool prefixed =
                    it != valuesRead_.end() && it->second.rfind(f.derivedName.prefix, 0) == 0;
                w.name = prefixed ? f.derivedName.ifPrefix : f.derivedName.otherwise;
            }
            w.text = v->text;
            w.lowerCase = f.lowerCase;
        } else {
            // The key bank comes from the context only for KeyBank fields; every other key is
            // written in bank 1.
            w.bank = f.writeBank == Bank::KeyBank ? ctx_.keyBank : 1;
            w.key = static_cast<std::uint16_t>(f.key);
            if (v->isText) {
                w.kind = WireRequest::Kind::SetKeyText;
                w.text = v->text;
                w.length = static_cast<std::uint8_t>(f.writeLength);
            } else {
                w.kind = WireRequest::Kind::SetKey;
                w.bytes = v->bytes;
            }
        }
        out.push_back(std::move(w));
    }
    return out;
}

// The text a request is shown or logged with; secret names and keys show only their character
// count, and a setval shows the value lower-cased when it will be sent so. Keys read like "0x1a
// bank 2".
std::string describeRequest(const WireRequest& w) {
    const auto keyName = [&] {
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%x", w.key);
        return std::string(buf) + " bank " + std::to_string(w.bank);
    };
    switch (w.kind) {
        case WireRequest::Kind::SetValue: {
            const bool secret = commands::isSecretName(w.name);
            std::string value = w.lowerCase ? app::toLowerAscii(w.text) : w.text;
            if (secret)
                value = "(" + std::to_string(characterCount(value)) + " characters)";
            return "setval \"" + w.name + "\" \"" + value + "\"";
        }
        case WireRequest::Kind::SetKey:
            return "setkey " + keyName() + ": " + describeBytes(w.bytes);
        case WireRequest::Kind::SetKeyText:
            return "setkey " + keyName() + ": \"" +
                   (commands::isSecretKey(w.key)
                        ? "(" + std::to_string(characterCount(w.text)) + " characters)"
                        : w.text) +
                   "\" in " + std::to_string(w.length) + " bytes";
        case WireRequest::Kind::Drain:
            return "drain";
        case WireRequest::Kind::Do:
            return "do " + w.name;
        case WireRequest::Kind::NewSession:
            return "new session";
    }
    return "?";
}

// ---- texts ----

std::string ParameterForm::labelText(std::size_t i) const {
    // Without a label key there is no label; an optional suffix text is appended.
    const FieldSpec& f = field(i);
    if (f.labelKey.empty())
        return {};
    return text(f.labelKey) + (f.labelSuffixKey.empty() ? "" : text(f.labelSuffixKey));
}

// Trailing colons, ASCII or full-width, are removed repeatedly along with blanks: "Speed: " gives
// "Speed" and "Name::" gives "Name".
std::string rowNameOf(std::string name) {
    // ":" and the full-width colon U+FF1A.
    static const std::string colons[] = {":", "\xEF\xBC\x9A"};
    name = app::trimBlanks(name);
    for (bool cut = true; cut;) {
        cut = false;
        for (const std::string& colon : colons)
            if (name.size() >= colon.size() &&
                name.compare(name.size() - colon.size(), colon.size(), colon) == 0) {
                name.resize(name.size() - colon.size());
                cut = true;
            }
    }
    return app::trimBlanks(name);
}

// An address box is named by its owner's label; without any label the control name is used.
std::string ParameterForm::rowName(std::size_t i) const {
    std::size_t at = i;
    // An address box is named by its row.
    if (!field(i).partOf.empty())
        if (const int owner = fieldIndex(field(i).partOf); owner >= 0)
            at = static_cast<std::size_t>(owner);
    const std::string name =
        rowNameOf(field(at).labelKey.empty() ? std::string() : text(field(at).labelKey));
    return name.empty() ? field(i).control : name;
}

std::string ParameterForm::fieldWords(std::size_t i) const {
    const std::string words = rowName(i);
    // "Speed (cmbSpeed)" when a label exists; the bare control name when it does not, so it is not
    // repeated.
    return words == field(i).control ? words : words + " (" + field(i).control + ")";
}

std::string ParameterForm::fieldWords(std::string_view control) const {
    const int i = fieldIndex(control);
    return i < 0 ? std::string(control) : fieldWords(static_cast<std::size_t>(i));
}

// The first range case whose rule holds wins; otherwise the field's own range.
ValueRange ParameterForm::rangeOf(std::size_t i) const {
    const FieldSpec& f = field(i);
    for (const RangeCase& c : f.rangeCases)
        if (ruleHolds(c.when, *table_, ctx_, values_))
            return c.range;
    return f.range;
}

// A holding case's maxChars counts only when positive; otherwise the field's limit stays.
int ParameterForm::maxCharsOf(std::size_t i) const {
    const FieldSpec& f = field(i);
    for (const RangeCase& c : f.rangeCases)
        if (ruleHolds(c.when, *table_, ctx_, values_))
            return c.maxChars > 0 ? c.maxChars : f.maxChars;
    return f.maxChars;
}

// Without the table's own text the hint is the hint key's text. Otherwise {min} and {max} become
// whole numbers, {hint} the hint text and "[key]" that key's text, while a "[" without "]" stays
// as it is; "{min} to {max}" with 1 to 30 gives "1 to 30".
std::string ParameterForm::hintText(std::size_t i) const {
    const FieldSpec& f = field(i);
    const std::string key = hintKey(i);
    if (f.hintText.empty())
        return key.empty() ? std::string() : text(key);
    // The table's own text: the range's ends, the hint key's text and other
    // language texts in brackets.
    const ValueRange range = rangeOf(i);
    std::string out;
    const std::string& h = f.hintText;
    for (std::size_t k = 0; k < h.size();) {
        if (h.compare(k, 5, "{min}") == 0) {
            out += std::to_string(static_cast<long long>(range.min));
            k += 5;
        } else if (h.compare(k, 5, "{max}") == 0) {
            out += std::to_string(static_cast<long long>(range.max));
            k += 5;
        } else if (h.compare(k, 6, "{hint}") == 0) {
            out += key.empty() ? std::string() : text(key);
            k += 6;
        } else if (h[k] == '[' && h.find(']', k) != std::string::npos) {
            const std::size_t end = h.find(']', k);
            out += text(h.substr(k + 1, end - k - 1));
            k = end + 1;
        } else {
            out += h[k++];
        }
    }
    return out;
}

// Only Level tips have text: item 0 shows one text, other items a text with {0} filled by the
// shown item, and no item shows nothing.
std::string ParameterForm::tipText(std::size_t i) const {
    const FieldSpec& f = field(i);
    if (f.tip != Tip::Level)
        return {};
    const std::string label = text(f.tipLabelKey) + text("Lang_All_00010002_11");
    if (values_[i].index < 0)
        return {};
    if (values_[i].index == 0)
        return label + text("Lang_All_00210026_11");
    std::string on = text("Lang_All_00210027_11");
    on = app::fillPlaceholder(on, "{0}", shownValue(i));
    return label + on;
}

// Available only after showBlock; the stored items and values are written over the block as read.
std::optional<ParamBlock> ParameterForm::blockToWrite() const {
    if (!asRead_)
        return std::nullopt;
    return replaceWith(*table_, ctx_, items_, values_, *asRead_);
}

}  // namespace vexa::parameters
