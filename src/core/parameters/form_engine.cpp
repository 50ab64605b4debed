#include "parameters/form_engine.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "app/numbers.h"
#include "app/text_utils.h"

namespace vexa::parameters {

namespace {

// The text of a list item. Without any language (a bare context) the item
// is named by its key.
std::string itemTextOf(const FormContext& ctx, const std::string& key) {
    if (ctx.itemText)
        return ctx.itemText(key);
    std::string t = ctx.text ? ctx.text(key) : std::string();
    return t.empty() ? key : t;
}

bool conditionHolds(const Condition& c, const FormSpec& form, const FormContext& ctx,
                    const FieldValues& values) {
    using Test = Condition::Test;
    bool result = false;
    switch (c.test) {
        case Test::ModelListed:
            result = ctx.capability && app::listHasModel(ctx.model, ctx.capability(c.arg));
            break;
        case Test::ModelListedLoose:
            result =
                ctx.capability && ctx.capability(c.arg).find(ctx.model + ",") != std::string::npos;
            break;
        case Test::ModelInText:
            result = c.arg.find(ctx.model + ",") != std::string::npos;
            break;
        case Test::Feature:
            result = ctx.feature && ctx.feature(c.arg) == 1;
            break;
        case Test::Permission:
            result = ctx.permission && ctx.permission(c.arg) == 1;
            break;
        case Test::FieldIndexIs: {
            const int i = form.fieldIndex(c.arg);
            result = i >= 0 && static_cast<std::size_t>(i) < values.size() &&
                     values[static_cast<std::size_t>(i)].index == c.value;
            break;
        }
        case Test::Never:
            result = false;
            break;
    }
    return c.negate ? !result : result;
}

// A whole number typed into a box; a text that is none counts as 0 (the
// edit check never lets one through).
long long numberOf(const std::string& text) {
    return app::parseDecimal(app::trimBlanks(text)).value_or(0);
}

bool parseVolts(const std::string& text, double& out) {
    const std::string t = app::trimBlanks(text);
    double v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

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

FieldValue splitField(const FieldSpec& f, const std::vector<Item>& items, const ParamBlock& b) {
    const auto byte = [&](int at) { return static_cast<int>(b[static_cast<std::size_t>(at)]); };
    const auto word = [&](int at) { return static_cast<unsigned>(byte(at) | (byte(at + 1) << 8)); };
    FieldValue v;
    switch (f.kind) {
        case FieldKind::Index:
        case FieldKind::Charset:
            v.index = indexOrZero(byte(f.at[0]), items.size());
            break;
        case FieldKind::Flag:
            v.index = byte(f.at[0]) == 0 ? 0 : 1;
            break;
        case FieldKind::Check:
            v.index = byte(f.at[0]) == 1 ? 1 : 0;
            break;
        case FieldKind::LengthWord:
            v.text = std::to_string(word(f.at[0]) >> 3);
            break;
        case FieldKind::Number:
        case FieldKind::Octet:
            v.text = std::to_string(byte(f.at[0]));
            break;
        case FieldKind::Heat: {
            const int value = byte(f.at[0]);
            const int shown = byte(f.at[0] + 1) != 0 ? value - 256 : value;
            v.index = selectItemByText(textsOf(items), std::to_string(shown));
            break;
        }
        case FieldKind::Speed: {
            const int s = byte(f.at[0]);
            const int n = static_cast<int>(items.size());
            v.index = n == 0 ? -1 : (s >= 2 && s < n + 2 ? s - 2 : 0);
            break;
        }
        case FieldKind::CodePage:
            v.index = selectItemByText(textsOf(items), codePageNameOf(byte(f.at[0])));
            break;
        case FieldKind::Text:
            v.text = bytesToWord(b.data() + f.at[0], static_cast<std::size_t>(f.width));
            break;
        case FieldKind::VoltageWord:
            v.text = voltsOfWord(word(f.at[0]));
            break;
        case FieldKind::PaperCodeAndIndex:
            v.index = indexOrZero(byte(f.at[1]) - f.indexBias, items.size());
            break;
        case FieldKind::ItemValue: {
            v.index = items.empty() ? -1 : 0;
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (items[i].value == byte(f.at[0])) {
                    v.index = static_cast<int>(i);
                    break;
                }
            }
            break;
        }
    }
    return v;
}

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
            put(f.at[0], v.index == 1 ? 1 : 0);
            break;
        case FieldKind::Check:
            put(f.at[0], v.index == 1 ? 1 : 0);
            break;
        case FieldKind::LengthWord:
            putWord(f.at[0], (numberOf(v.text) * 8) & 0xFFFF);
            break;
        case FieldKind::Number:
        case FieldKind::Octet:
            put(f.at[0], numberOf(v.text));
            break;
        case FieldKind::Heat:
            if (item) {
                const long long h = numberOf(item->text);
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
            const Bytes bytes = textToBytes(v.text);
            for (int i = 0; i < f.width; ++i)
                put(f.at[0] + i, static_cast<std::size_t>(i) < bytes.size() ? bytes[i] : 0);
            break;
        }
        case FieldKind::VoltageWord: {
            double volts = 0;
            if (!parseVolts(v.text, volts))
                volts = 0;
            putWord(f.at[0], wordOfVolts(volts));
            break;
        }
        case FieldKind::PaperCodeAndIndex:
            if (item) {
                put(f.at[0], item->value);
                put(f.at[1], v.index + f.indexBias);
            }
            break;
        case FieldKind::ItemValue:
            if (item)
                put(f.at[0], item->value);
            break;
    }
}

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
    std::snprintf(buf, sizeof buf, "%.1f", word * 3.3 / 4096.0);
    return buf;
}

unsigned wordOfVolts(double volts) {
    const double w = std::round(volts * 4096.0 / 3.3);
    if (!(w > 0))
        return 0;
    return w > 65535.0 ? 65535u : static_cast<unsigned>(w);
}

// ---- items and rules ----

std::vector<Item> itemsOf(const FieldSpec& field, const FormContext& ctx) {
    std::vector<Item> items;
    const auto addTexts = [&](const ItemTexts& texts) {
        int v = 0;
        for (const auto& t : texts)
            items.push_back({t, v++});
    };
    switch (field.items.shared) {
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
            for (int h = -50; h <= 50; h += 5)
                items.push_back({std::to_string(h), static_cast<int>(items.size())});
            return items;
        case SharedItems::None:
            break;
    }
    if (!field.items.fixed.empty()) {
        static const FormSpec kNoForm;
        for (const auto& fixedItem : field.items.fixed) {
            if (!ruleHolds(fixedItem.offered, kNoForm, ctx, {}))
                continue;
            items.push_back(
                {fixedItem.key.empty() ? fixedItem.text : itemTextOf(ctx, fixedItem.key),
                 fixedItem.value});
        }
        return items;
    }
    for (int n = field.items.from; n <= field.items.to; ++n)
        items.push_back({std::to_string(n), n - field.items.from});
    return items;
}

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

std::vector<std::vector<Item>> itemsOfAll(const FormSpec& form, const FormContext& ctx) {
    std::vector<std::vector<Item>> items;
    items.reserve(form.fields.size());
    for (const auto& f : form.fields)
        items.push_back(itemsOf(f, ctx));
    return items;
}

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
    const std::uint16_t sum = device::paramBlockSum(block.data());
    block[254] = static_cast<std::uint8_t>(sum & 0xFF);
    block[255] = static_cast<std::uint8_t>(sum >> 8);
    return block;
}

}  // namespace

FieldValues splitSetting(const FormSpec& form, const FormContext& ctx, const ParamBlock& block) {
    return splitWith(form, ctx, itemsOfAll(form, ctx), block);
}

ParamBlock replacePrintSetting(const FormSpec& form, const FormContext& ctx,
                               const FieldValues& values, const ParamBlock& asRead) {
    return replaceWith(form, ctx, itemsOfAll(form, ctx), values, asRead);
}

FieldValues defaultValues(const FormSpec& form, const FormContext& ctx) {
    FieldValues values(form.fields.size());
    for (std::size_t i = 0; i < form.fields.size(); ++i) {
        const FieldSpec& f = form.fields[i];
        if (!ruleHolds(f.active, form, ctx, values))
            continue;
        if (controlTypeOf(f.kind) == ControlType::Edit)
            values[i].text = f.kind == FieldKind::Text ? "" : "0";
        else
            values[i].index = itemsOf(f, ctx).empty() ? -1 : 0;
    }
    return values;
}

// ---- ParameterForm ----

ParameterForm::ParameterForm(const FormSpec& table, FormContext ctx)
    : table_(&table), ctx_(std::move(ctx)) {
    items_ = itemsOfAll(table, ctx_);
    values_ = defaultValues(table, ctx_);
}

std::vector<std::string> ParameterForm::itemTexts(std::size_t i) const {
    return textsOf(items_.at(i));
}

std::string ParameterForm::shownValue(std::size_t i) const {
    const FieldValue& v = values_.at(i);
    switch (controlTypeOf(field(i).kind)) {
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

bool ParameterForm::pageVisible(std::string_view name) const {
    if (name.empty())
        return true;
    const PageSpec* p = table_->page(name);
    return p && ruleHolds(p->visible, *table_, ctx_, values_);
}

std::string ParameterForm::hintKey(std::size_t i) const {
    const FieldSpec& f = field(i);
    if (!state(i).active && !f.inactiveHintKey.empty())
        return f.inactiveHintKey;
    return f.hintKey;
}

void ParameterForm::showBlock(const ParamBlock& block) {
    asRead_ = block;
    values_ = splitWith(*table_, ctx_, items_, block);
}

ApplyResult ParameterForm::refuse(ApplyStatus status, std::size_t i, std::string why) const {
    ApplyResult r;
    r.status = status;
    r.message = field(i).control + ": " + why;
    r.value = shownValue(i);
    return r;
}

ApplyResult ParameterForm::chooseItem(std::size_t i, int index) {
    const FieldState s = state(i);
    if (!s.visible)
        return refuse(ApplyStatus::Hidden, i, "the window does not show this field");
    if (!s.enabled)
        return refuse(ApplyStatus::Disabled, i,
                      "the field is disabled for this printer" + whyDisabled(i));
    if (controlTypeOf(field(i).kind) == ControlType::Edit)
        return refuse(ApplyStatus::NotAnItem, i, "this is a box, not a list");
    if (index < 0 || static_cast<std::size_t>(index) >= items_[i].size())
        return refuse(ApplyStatus::NotAnItem, i,
                      "there is no item #" + std::to_string(index) + " (" +
                          std::to_string(items_[i].size()) + " items)");
    values_[i].index = index;
    return {ApplyStatus::Ok, {}, shownValue(i)};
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

ApplyResult ParameterForm::applyText(std::size_t i, std::string_view text) {
    const FieldSpec& f = field(i);
    if (controlTypeOf(f.kind) != ControlType::Edit)
        return refuse(ApplyStatus::NotAnItem, i, "this is a list, not a box");
    if (!textAllowed(f.filter, text))
        return refuse(ApplyStatus::RefusedCharacter, i,
                      "'" + std::string(text) + "' holds a character the box does not take");
    if (f.maxChars > 0 && characterCount(text) > static_cast<std::size_t>(f.maxChars))
        return refuse(ApplyStatus::TooLong, i,
                      "the box takes at most " + std::to_string(f.maxChars) + " characters");
    std::string value(text);
    if (f.kind != FieldKind::Text) {
        value = checkValue(value, f.range);
        double volts = 0;
        const bool number = f.kind == FieldKind::VoltageWord
                                ? parseVolts(value, volts)
                                : app::parseDecimal(app::trimBlanks(value)).has_value();
        if (!number)
            return refuse(ApplyStatus::NotANumber, i,
                          "'" + std::string(text) + "' is not a number");
    }
    values_[i].text = value;
    return {ApplyStatus::Ok, {}, value};
}

ApplyResult ParameterForm::assign(std::string_view control, std::string_view value,
                                  bool allowDisabled) {
    const int at = fieldIndex(control);
    if (at < 0) {
        ApplyResult r;
        r.status = ApplyStatus::UnknownField;
        r.message = std::string(control) + ": " + table_->name + " has no such field";
        return r;
    }
    const auto i = static_cast<std::size_t>(at);
    const FieldState s = state(i);
    if (!s.visible)
        return refuse(ApplyStatus::Hidden, i, "the window does not show this field");
    if (!s.active || (!s.enabled && !allowDisabled))
        return refuse(ApplyStatus::Disabled, i,
                      "the field is disabled for this printer" + whyDisabled(i));
    const ControlType type = controlTypeOf(field(i).kind);
    if (type == ControlType::Edit)
        return applyText(i, value);
    const auto& items = items_[i];
    int chosen = -1;
    if (!value.empty() && value[0] == '#') {
        long long n = -1;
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
    if (type != ControlType::ComboBox && chosen > 1)
        chosen = -1;
    if (chosen < 0) {
        std::string list;
        for (std::size_t k = 0; k < items.size(); ++k)
            list += (k ? ", " : "") + ("\"" + items[k].text + "\"");
        if (type != ControlType::ComboBox)
            list = "0, 1";
        return refuse(ApplyStatus::NotAnItem, i,
                      "'" + std::string(value) + "' is not a value of " + controlWord(type) + " (" +
                          list + ", or #N for item N)");
    }
    values_[i].index = chosen;
    return {ApplyStatus::Ok, {}, shownValue(i)};
}

ApplyResult ParameterForm::restoreValue(std::string_view control, std::string_view value) {
    const int at = fieldIndex(control);
    if (at < 0 || controlTypeOf(field(static_cast<std::size_t>(at)).kind) != ControlType::Edit)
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
        default:
            break;
    }
    return {ApplyStatus::Ok, {}, values_[i].text};
}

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
    return rule ? " (it is enabled when " + describeRule(*rule) + ")" : std::string();
}

SetCheck ParameterForm::checkBeforeSet() const {
    if (!asRead_)
        return SetCheck::NoBlock;
    if (table_->password == PasswordRule::WhenEnabled) {
        const int i = fieldIndex(table_->passwordField);
        if (i >= 0 && state(static_cast<std::size_t>(i)).enabled &&
            characterCount(app::trimBlanks(values_[static_cast<std::size_t>(i)].text)) != 4)
            return SetCheck::PasswordLength;
    }
    return SetCheck::Ok;
}

std::optional<ParamBlock> ParameterForm::blockToWrite() const {
    if (!asRead_)
        return std::nullopt;
    return replaceWith(*table_, ctx_, items_, values_, *asRead_);
}

}  // namespace vexa::parameters
