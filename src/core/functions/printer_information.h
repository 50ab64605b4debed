// The printer-information window's three facts: production date, the length
// printed by the print head, and the firmware version, each read the way the
// model lists prescribe (key/value request or vendor command).
#pragma once

#include <cstdint>
#include <string>

#include "app/notice.h"
#include "device/transport.h"

namespace vexa::functions {

struct InformationValue {
    bool visible = true;  // false: the window hides the line
    bool ok = false;      // the printer answered with a usable value
    std::string text;     // what the window shows (the _Err_ReadData text on failure)
};

struct PrinterInformation {
    bool opened = false;  // false: the port did not open (see notices), values empty
    int openResult = 0;
    app::Notices notices;
    InformationValue produceDate;
    InformationValue printLength;
    InformationValue firmwareVersion;
};

// Opens currentPort through the TSPL library, reads the three values (each
// one fails on its own), closes the port. Only an open failure is a notice.
PrinterInformation readPrinterInformation(device::Transport& t);

// The caption of the firmware version line (two texts of the language file
// side by side), in the window and on the command line.
std::string firmwareVersionCaption(app::Context& ctx);

// The printed length of a mileage count N (unit 0.01 inch): N x 2.54 / 100
// metres rounded to two decimals, "m" after it (1000 -> "25.4m").
std::string mileageText(long long count);
// The printed length of the journey counter X: X / 1000 (JourneyMM models)
// or X / 10 x 3 / 100, " (m)" after it (10000 -> "10 (m)" / "30 (m)").
std::string journeyText(std::int32_t counter, bool millimetres);

}  // namespace vexa::functions
