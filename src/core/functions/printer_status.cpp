#include "functions/printer_status.h"

#include "commands/key_value.h"
#include "commands/kv_frames.h"
#include "device/port_session.h"
#include "device/result_codes.h"
#include "lang/language.h"

namespace vexa::functions {

namespace {

struct ConditionBit {
    int byte;
    int bit;
    const char* key;
};

// The window's order: byte 18 bits 0..7, then byte 17 bits 0..5.
constexpr ConditionBit kConditions[] = {
    {18, 0, "FormPrinterStatus_HeadTooHot"},       {18, 1, "FormPrinterStatus_StandBy"},
    {18, 2, "FormPrinterStatus_Printing"},         {18, 3, "FormPrinterStatus_TOF_Error"},
    {18, 4, "FormPrinterStatus_LabelEnd"},         {18, 5, "FormPrinterStatus_RibbonEnd"},
    {18, 6, "FormPrinterStatus_LabelSeizing"},     {18, 7, "FormPrinterStatus_LabelJumpping"},
    {17, 0, "FormPrinterStatus_LabelCalibrating"}, {17, 1, "FormPrinterStatus_CutterError"},
    {17, 2, "FormPrinterStatus_FormError"},        {17, 3, "FormPrinterStatus_MemoryWriteError"},
    {17, 4, "FormPrinterStatus_IllegalCommand"},   {17, 5, "FormPrinterStatus_CoverOpen"},
};

}  // namespace

std::vector<std::string> statusConditionKeys(const std::uint8_t* block) {
    std::vector<std::string> keys;
    for (const auto& c : kConditions)
        if (block[c.byte] & (1u << c.bit))
            keys.emplace_back(c.key);
    return keys;
}

PrinterStatus readPrinterStatus(device::Transport& t) {
    app::Context& ctx = t.ctx();
    PrinterStatus status;
    // The window opens without a new selection: the session creates the
    // printer object again when there is none.
    device::PortSession port(t);
    status.openResult = port.result();
    if (!port.opened()) {
        // Shown with its code and cause, as every other open error; a read
        // the user cancelled is no error.
        if (port.result() != device::kCancelled)
            status.notices.push_back(port.openErrorNotice());
        return status;
    }
    status.opened = true;
    std::uint8_t block[kStatusBlockSize] = {};
    const int count =
        commands::kvGetValBytes(port, commands::kvName("printer_status"), block, kStatusBlockSize);
    if (count == kStatusBlockSize) {
        status.readOk = true;
        status.keys = statusConditionKeys(block);
        // A condition the language has no text for is named in English,
        // never left as an empty line.
        for (const auto& key : status.keys) {
            status.lines.push_back(lang::dataText(ctx, key));
            status.text += status.lines.back() + "\n";
        }
    } else {
        status.text = ctx.text("_Err_ReadData");
    }
    return status;
}

}  // namespace vexa::functions
