// The built-in model lists of the catalogue, read once at start from our data
// file "BuiltInModelLists.ini":
//
//   [Names]          constant = model name (or a USB identification text
//                    "VID_xxxx&PID_yyyy"); the lists below are built from them
//   [Lists]          list name = constants joined by ","; built as ",a,b,"
//   [Additions]      capability key of PrinterTypeList_Label.ini = constants
//                    appended to every read of the key
//   [MobileAdditions] the same for PrinterTypeList_Mobile.ini
//   [UsbIdentification] RowN = listed name, pair, connected model, replaced
//                    (1/0) — four constants/values separated by ","
//
// The file is looked for in the data folder first and then in the shipped
// data set, so a data folder of its own still gets the built-in lists.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vexa::catalogue {

inline constexpr const char* kBuiltinListsFileName = "BuiltInModelLists.ini";

// Names of the built-in lists, by the role their consumers give them.
namespace lists {
// Main window
inline constexpr const char* PrintTextExclusion = "PrintTextExclusion";  // btnPrintText hidden
inline constexpr const char* CommandTest = "CommandTest";                // btnCommandTest shown
// Device actions
inline constexpr const char* FrontDetection = "FrontDetection";          // sendFrontLearn
inline constexpr const char* FrontLearnConfirm = "FrontLearnConfirm";    // ask before learning
inline constexpr const char* PrintTextException = "PrintTextException";  // by printer name
// Printer information
inline constexpr const char* ProduceDate8Byte = "ProduceDate8Byte";
// Test-text printing
inline constexpr const char* PrintTextCpclLineException = "PrintTextCpclLineException";
inline constexpr const char* PrintTextPrintableHeight = "PrintTextPrintableHeight";
inline constexpr const char* PrintTextLineSplit = "PrintTextLineSplit";
inline constexpr const char* PrintTextRowHeight = "PrintTextRowHeight";
inline constexpr const char* PtQueryAllowedA = "PtQueryAllowedA";
inline constexpr const char* PtQueryAllowedB = "PtQueryAllowedB";
inline constexpr const char* PtQueryEnabled = "PtQueryEnabled";
inline constexpr const char* PtModeMapping1 = "PtModeMapping1";
inline constexpr const char* PtModeMapping2 = "PtModeMapping2";
inline constexpr const char* PtModeMapping3 = "PtModeMapping3";
inline constexpr const char* PtFeed = "PtFeed";
// Value tables of the parameter windows
inline constexpr const char* SpeedMax4 = "SpeedMax4";
inline constexpr const char* Level255 = "Level255";  // by printer name
inline constexpr const char* MobileCodePageA = "MobileCodePageA";
// Parameter form family
inline constexpr const char* P47Bluetooth = "P47Bluetooth";  // by printer name
inline constexpr const char* F58ProtocolFixed = "F58ProtocolFixed";
// Dual-protocol network forms
inline constexpr const char* KtKeepTsc = "KtKeepTsc";
inline constexpr const char* KtNoDhcp = "KtNoDhcp";
inline constexpr const char* KtNoIp = "KtNoIp";
inline constexpr const char* KtNoMask = "KtNoMask";
inline constexpr const char* KtNoGateway = "KtNoGateway";
inline constexpr const char* KtNoBaud = "KtNoBaud";
inline constexpr const char* KtNoDataBits = "KtNoDataBits";
inline constexpr const char* KtNoStopBits = "KtNoStopBits";
inline constexpr const char* KtNoParity = "KtNoParity";
inline constexpr const char* KtDpl = "KtDpl";  // by printer name
inline constexpr const char* KtHideEthernet = "KtHideEthernet";
inline constexpr const char* KtHideSerial = "KtHideSerial";
// Mobile-series forms
inline constexpr const char* AntiAdhesion = "AntiAdhesion";
inline constexpr const char* U52PStopPlain = "U52PStopPlain";
inline constexpr const char* U52PStopTwosComplement = "U52PStopTwosComplement";
inline constexpr const char* U52PStopWideBox = "U52PStopWideBox";
inline constexpr const char* P36SpeedMin2 = "P36SpeedMin2";
inline constexpr const char* P36SpeedMax5 = "P36SpeedMax5";
// RFID
inline constexpr const char* RfidNoCls = "RfidNoCls";
inline constexpr const char* RfidCpclHeaderAfter = "RfidCpclHeaderAfter";
inline constexpr const char* RfidPrintAfter = "RfidPrintAfter";
inline constexpr const char* RfidVersion = "RfidVersion";
inline constexpr const char* RfidPrintInsteadOfCls = "RfidPrintInsteadOfCls";
// Permissions forced to 1 for the models of a list
inline constexpr const char* Permission0302000001 = "Permission_0302000001";
inline constexpr const char* Permission0142020002 = "Permission_0142020002";
inline constexpr const char* Permission0103160002 = "Permission_0103160002";
inline constexpr const char* Permission0103250002 = "Permission_0103250002";
// SDK model name alias rule: the names that resolve to "U52"
inline constexpr const char* AliasU52 = "AliasU52";
// USB identification: the names looked up by vendor and product number
inline constexpr const char* UsbIdentified = "UsbIdentified";
// Mobile FTN lists (MobileFunctionLists)
inline constexpr const char* MobileBrockPrintText = "FTNNo_btnPrintText_0_Mobile_BROCK";
inline constexpr const char* MobileBrockSetArabic = "Mobile_BROCK_IsbtnSetArabic";
inline constexpr const char* MobileBrockDownloadImages = "Mobile_BROCK_IsbtnDownloadImages";
inline constexpr const char* MobileBrockG400 = "Mobile_BROCK_G400_ParameterSetting";
inline constexpr const char* MobileBrockG500 = "Mobile_BROCK_G500_ParameterSetting";
}  // namespace lists

// One row of the USB identification table.
struct UsbIdentificationRow {
    std::string listedName;
    std::string pair;  // "VID_xxxx&PID_yyyy"
    std::string connectedModel;
    bool replaced = false;
};

class BuiltinLists {
  public:
    // Reads the file; a missing file gives empty lists (error() says so).
    static BuiltinLists load(const std::filesystem::path& path);
    // The file of the data folder, else the one of the shipped data set.
    static BuiltinLists loadFor(const std::filesystem::path& filesDir,
                                const std::filesystem::path& shippedDir);

    // ",a,b," — empty text for an unknown list.
    std::string list(const std::string& name) const;
    bool has(const std::string& listName, const std::string& model) const;
    // The additions of a capability key (with leading and trailing commas),
    // empty when the key has none.
    std::string addition(const std::string& key, bool mobileFile = false) const;
    const std::map<std::string, std::string>& additions(bool mobileFile = false) const {
        return mobileFile ? mobileAdditions_ : additions_;
    }
    // The model name of a constant, empty when unknown.
    std::string name(const std::string& constant) const;
    const std::map<std::string, std::string>& names() const { return names_; }
    const std::map<std::string, std::string>& lists() const { return lists_; }
    const std::vector<UsbIdentificationRow>& usbIdentification() const { return usb_; }

    const std::filesystem::path& path() const { return path_; }
    // Problems met while reading (unknown constants, missing file); empty when fine.
    const std::string& error() const { return error_; }

  private:
    std::filesystem::path path_;
    std::string error_;
    std::map<std::string, std::string> names_;
    std::map<std::string, std::string> lists_;
    std::map<std::string, std::string> additions_;  // capability key -> list
    std::map<std::string, std::string> mobileAdditions_;
    std::vector<UsbIdentificationRow> usb_;
};

}  // namespace vexa::catalogue
