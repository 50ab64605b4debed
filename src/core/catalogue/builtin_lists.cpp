/*
 * Loads the built-in model lists from a profile file. [Names] maps constants to model names;
 * [Lists], [Additions] and [MobileAdditions] each turn a row of comma-separated constants into a
 * ",name1,name2," string that has() searches with listHasModel. [UsbIdentification] rows become
 * four-field records. Each problem is appended to one error text and loading goes on, so a partly
 * bad file still gives every row that resolved.
 */
#include "catalogue/builtin_lists.h"

#include "app/fs_utils.h"
#include "app/profile.h"
#include "app/text_utils.h"

namespace vexa::catalogue {

namespace {

void addError(std::string& error, const std::string& text) {
    // Joins successive problems with "; " so that all of them reach the caller in one text.
    if (!error.empty())
        error += "; ";
    error += text;
}

}  // namespace

BuiltinLists BuiltinLists::load(const std::filesystem::path& path) {
    BuiltinLists b;
    b.path_ = path;
    const auto doc = app::loadProfile(path);
    if (!doc) {
        b.error_ = "built-in model lists not found: " + path.string();
        return b;
    }
    // Names must be read first, because every later section resolves its constants through names_.
    for (const auto& key : doc->keyNames("Names"))
        b.names_[key] = doc->value("Names", key);

    // A list of constants becomes ",name1,name2,"; an unknown constant is
    // reported and left out.
    auto build = [&](const std::string& where, const std::string& value) {
        std::string out = ",";
        for (const auto& piece : app::splitText(value, ',')) {
            const std::string c = app::trimBlanks(piece);
            // Empty or blank pieces, from doubled or trailing commas, are skipped without an
            // error.
            if (c.empty())
                continue;
            const auto it = b.names_.find(c);
            if (it == b.names_.end()) {
                addError(b.error_, where + ": unknown name constant " + c);
                continue;
            }
            out += it->second + ",";
        }
        // A row with no known constant gives an empty string rather than ",". For example, "A, B",
        // with A naming X1 and B naming Y2, gives ",X1,Y2,".
        return out == "," ? std::string() : out;
    };
    for (const auto& key : doc->keyNames("Lists"))
        b.lists_[key] = build("[Lists] " + key, doc->value("Lists", key));
    for (const auto& key : doc->keyNames("Additions"))
        b.additions_[key] = build("[Additions] " + key, doc->value("Additions", key));
    for (const auto& key : doc->keyNames("MobileAdditions"))
        b.mobileAdditions_[key] =
            build("[MobileAdditions] " + key, doc->value("MobileAdditions", key));
    for (const auto& key : doc->keyNames("UsbIdentification")) {
        const auto parts = app::splitText(doc->value("UsbIdentification", key), ',');
        if (parts.size() != 4) {
            addError(b.error_, "[UsbIdentification] " + key + ": four fields expected");
            continue;
        }
        UsbIdentificationRow row;
        row.listedName = b.name(app::trimBlanks(parts[0]));
        row.pair = b.name(app::trimBlanks(parts[1]));
        row.connectedModel = b.name(app::trimBlanks(parts[2]));
        // Only a trimmed "1" sets replaced; "0", "yes" or anything else leaves it false.
        row.replaced = app::trimBlanks(parts[3]) == "1";
        // name() returns an empty string for an unknown constant, so an empty field here means one
        // of the three did not resolve, and the row is dropped.
        if (row.listedName.empty() || row.pair.empty() || row.connectedModel.empty()) {
            addError(b.error_, "[UsbIdentification] " + key + ": unknown name constant");
            continue;
        }
        b.usb_.push_back(row);
    }
    return b;
}

BuiltinLists BuiltinLists::loadFor(const std::filesystem::path& filesDir,
                                   const std::filesystem::path& shippedDir) {
    const std::filesystem::path own = filesDir / kBuiltinListsFileName;
    if (app::fileExists(own))
        return load(own);
    const std::filesystem::path shipped = shippedDir / kBuiltinListsFileName;
    if (app::fileExists(shipped))
        return load(shipped);
    // When neither file exists, loading the own path gives the not-found error naming that path.
    return load(own);
}

std::string BuiltinLists::list(const std::string& name) const {
    const auto it = lists_.find(name);
    return it == lists_.end() ? std::string() : it->second;
}

bool BuiltinLists::has(const std::string& listName, const std::string& model) const {
    return app::listHasModel(model, list(listName));
}

std::string BuiltinLists::addition(const std::string& key, bool mobileFile) const {
    // Keys compare without case, as in every INI file.
    for (const auto& [k, list] : mobileFile ? mobileAdditions_ : additions_)
        if (app::equalsNoCase(k, key))
            return list;
    return {};
}

std::string BuiltinLists::name(const std::string& constant) const {
    const auto it = names_.find(constant);
    return it == names_.end() ? std::string() : it->second;
}

}  // namespace vexa::catalogue
