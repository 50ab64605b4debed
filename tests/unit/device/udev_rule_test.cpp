// The udev rule that gives the user at the seat our USB printers must name
// every vendor of the USB table (the program's and the data set's), and tag
// before 73-seat-late.rules applies the tags. Whether udev itself reads it
// as meant is checked by tests/packaging/udev_rule_test.sh.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>

#include "catalogue/builtin_lists.h"
#include "device/port_string.h"
#include "device/usb_ident.h"
#include "test_support.h"

namespace vexa::device {
namespace {

const char* kRuleName = "70-vexa-utility.rules";

TEST(UdevRule, NamesEveryVendorOfTheUsbTableAndTagsBeforeSeatLate) {
    const std::string rule = test::readFile(test::sourceDir() + "data/udev/" + kRuleName);
    ASSERT_FALSE(rule.empty());
    EXPECT_LT(std::stoi(kRuleName), 73);

    std::set<std::string> inRule;
    const std::regex vendor(R"re(ATTR\{idVendor\}=="([0-9a-f]{4})", TAG\+="uaccess")re");
    for (std::sregex_iterator it(rule.begin(), rule.end(), vendor), end; it != end; ++it)
        inRule.insert((*it)[1]);

    auto hex = [](std::uint16_t id) {
        char text[8];
        std::snprintf(text, sizeof text, "%04x", id);  // sysfs writes lower case
        return std::string(text);
    };
    std::set<std::string> table;
    for (std::uint16_t id : knownUsbVendorIds())
        table.insert(hex(id));
    const auto shipped = catalogue::BuiltinLists::load(test::sourceDir() + "data/files/" +
                                                       catalogue::kBuiltinListsFileName);
    ASSERT_FALSE(shipped.usbIdentification().empty());
    for (const auto& row : shipped.usbIdentification()) {
        const auto target = parsePortString("USB," + row.pair);
        ASSERT_TRUE(target) << row.pair;
        table.insert(hex(target->usb.vendorId));
    }
    EXPECT_EQ(inRule, table);

    // Printers of any maker (printer-class interface) and the kernel printer files.
    EXPECT_NE(rule.find(R"(ENV{ID_USB_INTERFACES}=="*:0701??:*", TAG+="uaccess")"),
              std::string::npos);
    EXPECT_NE(rule.find(R"(SUBSYSTEM=="usbmisc", KERNEL=="lp[0-9]*", TAG+="uaccess")"),
              std::string::npos);
}

}  // namespace
}  // namespace vexa::device
