// FTN number names: the label FTN lists (eleven keys of the model list file,
// addressed as "FTNNo_" + the part after "FTN_") and MobileFunctionLists, the mobile FTN
// lists built from our built-in model lists.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vexa::catalogue {

class BuiltinLists;

// The eleven label FTN keys, in their load order.
const std::vector<std::string>& labelFtnKeys();
// "FTN_DfuBin_Visible" -> "FTNNo_DfuBin_Visible"; empty for a key without "FTN_".
std::string ftnNoNameOf(const std::string& ftnKey);
// "FTNNo_DfuBin_Visible" -> "FTN_DfuBin_Visible" when it is one of the eleven, else empty.
std::string labelFtnKeyOf(const std::string& ftnNoName);

// The FTN number names of MobileFunctionLists.
namespace ftnno {
inline constexpr const char* WifiSet0 = "FTNNo_WifiSet_0";
inline constexpr const char* WifiSet0Type1 = "FTNNo_WifiSet_0_Type1";
inline constexpr const char* WifiSet0Type2ZrG500 = "FTNNo_WifiSet_0_Type2_ZR_G500";
inline constexpr const char* WifiReset0 = "FTNNo_WifiReset_0";
inline constexpr const char* WifiSet0RestoreFEsc = "FTNNo_WifiSet_0_RestoreFEsc";
inline constexpr const char* AdvancedSettings0 = "FTNNo_AdvancedSettings_0";
inline constexpr const char* Bluetooth0SetBTFun = "FTNNo_Bluetooth_0_SetBTFun";
inline constexpr const char* Bluetooth0SetBTFun2 = "FTNNo_Bluetooth_0_SetBTFun2";
inline constexpr const char* ProtocolTypeGet0 = "FTNNo_ProtocolTypeGet_0";
inline constexpr const char* ReadPrtBasicInfo0 = "FTNNo_ReadPrtBasicInfo_0";
inline constexpr const char* BtnPrintText0 = "FTNNo_btnPrintText_0";
}  // namespace ftnno

// MobileFunctionLists: the mobile FTN lists and the four model-list values it keeps.
class MobileFunctionLists {
  public:
    // read(key) reads a key of section "ParameterSet" of the model list file.
    // In the edition "Mobile_BROCK" the four kept values are compared with
    // their built-in expectations; every difference adds one message to
    // mismatches() (shown by the caller with the message form).
    MobileFunctionLists(const BuiltinLists& builtins, const std::string& oemCo,
                        const std::function<std::string(const std::string&)>& read);

    // The list of an FTN number name, empty for an unknown name.
    std::string list(const std::string& ftnNoName) const;
    // True when the name is known and listHasModel(model, its list).
    bool check(const std::string& ftnNoName, const std::string& model) const;

    const std::string& IsbtnSetArabic() const { return setArabic_; }
    const std::string& IsbtnDownloadImages() const { return downloadImages_; }
    const std::string& G400_ParameterSetting() const { return g400_; }
    const std::string& G500_ParameterSetting() const { return g500_; }
    const std::vector<std::string>& mismatches() const { return mismatches_; }

  private:
    std::map<std::string, std::string> lists_;
    std::string setArabic_, downloadImages_, g400_, g500_;
    std::vector<std::string> mismatches_;
};

}  // namespace vexa::catalogue
