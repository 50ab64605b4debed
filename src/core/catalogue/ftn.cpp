/*
 * Maps label FTN keys to FTN number names and builds the mobile FTN lists. labelFtnKeys holds the
 * eleven label keys in a fixed order. ftnNoNameOf swaps the "FTN_" prefix for "FTNNo_", and
 * labelFtnKeyOf reverses that by searching those eleven keys. MobileFunctionLists fills its
 * name-to-list map once, in its constructor: from built-in lists, from two fixed "," lists and
 * from one list whose source depends on the edition. It also keeps four values read through the
 * caller's read function; list and check afterwards only look up that map.
 */
#include "catalogue/ftn.h"

#include "app/text_utils.h"
#include "catalogue/builtin_lists.h"

namespace vexa::catalogue {

// A function-local static, so the vector is built on the first call and the returned reference
// stays valid for the rest of the process; labelFtnKeyOf relies on that when it iterates it.
const std::vector<std::string>& labelFtnKeys() {
    static const std::vector<std::string> keys = {"FTN_PrintableWidth_NotVisible",
                                                  "FTN_PrintText_Type1",
                                                  "FTN_PrintTextLanguage_NotVisible",
                                                  "FTN_PaperWidth_1",
                                                  "FTN_DfuBin_Visible",
                                                  "FTN_Dfu_Head_BinType1",
                                                  "FTN_Dfu_UpdateMethod1",
                                                  "FTN_GetProduceDate_Type1",
                                                  "FTN_GetFirmwareVer_Type1",
                                                  "FTN_btnPrintText_Form1",
                                                  "FTN_PrintText_GetPaperMode"};
    return keys;
}

std::string ftnNoNameOf(const std::string& ftnKey) {
    // rfind with position 0 only tests the prefix: "FTN_PaperWidth_1" gives "FTNNo_PaperWidth_1",
    // while "PaperWidth_1" gives an empty string.
    if (ftnKey.rfind("FTN_", 0) != 0)
        return {};
    return "FTNNo_" + ftnKey.substr(4);
}

// Linear search over the eleven keys. None of them maps to an empty name, so an empty or unknown
// input matches nothing and returns empty.
std::string labelFtnKeyOf(const std::string& ftnNoName) {
    for (const auto& key : labelFtnKeys())
        if (ftnNoNameOf(key) == ftnNoName)
            return key;
    return {};
}

namespace {

// The four values MobileFunctionLists keeps, with the built-in list each is compared
// with in the edition "Mobile_BROCK" and the message of a difference.
struct KeptValue {
    const char* key;
    const char* expectation;
    const char* message;
};
// The constructor pairs these rows by index with its own array of the four kept members, so the
// row order here must stay the same as that array's order.
constexpr KeptValue kKept[] = {
    {"IsbtnSetArabic", lists::MobileBrockSetArabic,
     "配置信息不一致:设置阿拉伯字符变形(ERRNO:20191101_102601)"},
    {"IsbtnDownloadImages", lists::MobileBrockDownloadImages,
     "配置信息不一致:图片下载(ERRNO:20191101_102602)"},
    {"G400_ParameterSetting", lists::MobileBrockG400,
     "配置信息不一致:参数设置(ERRNO:20191101_103801)"},
    {"G500_ParameterSetting", lists::MobileBrockG500,
     "配置信息不一致:参数设置(ERRNO:20191101_104401)"},
};

}  // namespace

MobileFunctionLists::MobileFunctionLists(
    const BuiltinLists& builtins, const std::string& oemCo,
    const std::function<std::string(const std::string&)>& read) {
    // Lists built from our built-in names; the two empty ones stay ",".
    for (const char* name :
         {ftnno::WifiSet0, ftnno::WifiSet0Type1, ftnno::WifiSet0Type2ZrG500, ftnno::WifiReset0,
          ftnno::AdvancedSettings0, ftnno::Bluetooth0SetBTFun2, ftnno::ProtocolTypeGet0,
          ftnno::ReadPrtBasicInfo0})
        lists_[name] = builtins.list(name);
    // These two names are known with a bare "," list, so list returns "," for them rather than the
    // empty string given for unknown names.
    lists_[ftnno::WifiSet0RestoreFEsc] = ",";
    lists_[ftnno::Bluetooth0SetBTFun] = ",";
    const bool brock = oemCo == "Mobile_BROCK";
    // In that edition the print-text list comes from a built-in list; in every other edition it is
    // read from key NIsbtnPrintText of the model list file.
    lists_[ftnno::BtnPrintText0] =
        brock ? builtins.list(lists::MobileBrockPrintText) : read("NIsbtnPrintText");

    // The four kept values are read in every edition; only the comparison below is limited to one
    // edition.
    setArabic_ = read("IsbtnSetArabic");
    downloadImages_ = read("IsbtnDownloadImages");
    g400_ = read("G400_ParameterSetting");
    g500_ = read("G500_ParameterSetting");
    if (!brock)
        return;
    // The pointers are in kKept order, so values[i] is compared with kKept[i].expectation. Each
    // difference appends kKept[i].message, giving zero to four messages in row order.
    const std::string* values[] = {&setArabic_, &downloadImages_, &g400_, &g500_};
    for (std::size_t i = 0; i < std::size(kKept); ++i)
        if (*values[i] != builtins.list(kKept[i].expectation))
            mismatches_.push_back(kKept[i].message);
}

std::string MobileFunctionLists::list(const std::string& ftnNoName) const {
    const auto it = lists_.find(ftnNoName);
    // Unknown names give an empty string, unlike the "," of the two placeholder lists.
    return it == lists_.end() ? std::string() : it->second;
}

bool MobileFunctionLists::check(const std::string& ftnNoName, const std::string& model) const {
    const auto it = lists_.find(ftnNoName);
    // An unknown name gives false without calling listHasModel.
    return it != lists_.end() && app::listHasModel(model, it->second);
}

}  // namespace vexa::catalogue
