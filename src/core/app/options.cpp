/*
 * Reads Option.ini of the data folder into Options and keeps the header's defaults where a value
 * is empty; an empty ToolType becomes "Label" while toolTypeRaw stays empty.
 */
#include "app/options.h"

#include "app/codepage.h"
#include "app/profile.h"
#include "app/text_utils.h"

namespace vexa::app {

Options readOptions(const std::filesystem::path& filesDir) {
    Options o;
    const std::filesystem::path path = filesDir / kOptionFileName;
    o.toolTypeRaw = iniRead(path, kOptionSection, "ToolType");
    o.toolType = o.toolTypeRaw.empty() ? "Label" : o.toolTypeRaw;
    o.oemCo = iniRead(path, kOptionSection, "OemCo");
    o.companyType = iniRead(path, kOptionSection, "CompanyType");
    const std::string cp = iniRead(path, kOptionSection, "PrinterCodePage");
    if (!cp.empty()) {
        long long n = 0;
        // A value that is not an integer, or not a known code page, keeps 936 and leaves the
        // reason in error.
        if (parseInt(cp, n) && isKnownCodePage(static_cast<int>(n)))
            o.printerCodePage = static_cast<int>(n);
        else
            o.error = "Option.ini: PrinterCodePage " + cp + " is not a known code page; using 936";
    }
    const std::string net = iniRead(path, kOptionSection, "DefaultNetAddress");
    if (!net.empty())
        o.defaultNetAddress = net;
    return o;
}

}  // namespace vexa::app
