// RFID settings: the field checks, the job parameters, every reply rule,
// the log, and the jobs on a scripted printer for ZR-V340 (its jobs inside a
// CPCL label) and for another model (fake clock: the waits take no time).
#include "tools/rfid.h"

#include "../functions/functions_fixture.h"

namespace vexa::tools {
namespace {

using functions::test::bytesOf;
using functions::test::kvRequest;
using vexa::test::ByteVec;

// Builds the byte vector from the full view length, so embedded zero bytes in the replies below
// are kept.
Bytes b(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

TEST(RfidFields, DataFilterAndLengthHint) {
    EXPECT_EQ(filterRfidData("ab12").data, "AB12");
    // Lower-case hex digits are raised to upper case; every other character is dropped and
    // reported in its original order.
    const FilteredData f = filterRfidData("a-b 1é");
    EXPECT_EQ(f.data, "AB1");
    EXPECT_EQ(f.dropped, "- é");
    app::RecordingUi ui;
    app::Context ctx("/nonexistent/", "/nonexistent/", ui);
    ctx.texts["Lang00010007"] = "Data length: %s bytes";
    // Two hex digits make one byte, so "AB12" is 2 bytes; an odd count such as "ABC" gives no hint
    // at all.
    EXPECT_EQ(rfidLengthHint(ctx, "AB12"), "Data length: 2 bytes");
    EXPECT_EQ(rfidLengthHint(ctx, "ABC"), "");
}

TEST(RfidFields, RangesOfLengthPowerAndRssi) {
    app::RecordingUi ui;
    app::Context ctx("/nonexistent/", "/nonexistent/", ui);
    ctx.texts["Lang00010001"] = "1 to %s";
    ctx.texts["Lang00010011"] = "power %s to %s";
    ctx.texts["Lang00010012"] = "rssi %s to %s";
    // A bad entry yields an empty value; the read length must lie from 1 to 12.
    for (const char* bad : {"0", "13", "a", ""})
        EXPECT_FALSE(checkRfidReadLength(ctx, bad).value) << bad;
    EXPECT_EQ(checkRfidReadLength(ctx, "12").value, 12);
    EXPECT_EQ(checkRfidReadLength(ctx, "13").refusal.text, "1 to 12");
    // A read length out of range is refused as an Error, while power and RSSI out of range below
    // are refused as Info.
    EXPECT_EQ(checkRfidReadLength(ctx, "13").refusal.kind, app::NoticeKind::Error);

    // Power accepts 0 to 150 and RSSI 0 to 255; the refusal text fills in both bounds.
    EXPECT_EQ(checkRfidPower(ctx, "150").value, 150);
    for (const char* bad : {"151", "-1", "x"}) {
        const CheckedNumber c = checkRfidPower(ctx, bad);
        EXPECT_FALSE(c.value) << bad;
        EXPECT_EQ(c.refusal.text, "power 0 to 150");
        EXPECT_EQ(c.refusal.kind, app::NoticeKind::Info);
    }
    EXPECT_EQ(checkRfidRssi(ctx, "255").value, 255);
    EXPECT_EQ(checkRfidRssi(ctx, "256").refusal.text, "rssi 0 to 255");
}

TEST(RfidReplies, JobParameters) {
    // Every job shares the "h,2,1" middle; a write-read puts the read length before the data.
    EXPECT_EQ(rfidReadJob(12), "r,h,2,1,12");
    EXPECT_EQ(rfidWriteJob("AB12"), "w,h,2,1,AB12");
    EXPECT_EQ(rfidWriteReadJob(12, "AB12"), "s,h,2,1,12,AB12");
}

TEST(RfidReplies, Rules) {
    struct WriteCase {
        std::string reply;
        WriteVerdict verdict;
    };
    // Six-byte replies are two words each followed by a zero byte and match OK or NG in any case;
    // replies of two to five bytes match only lower-case "ok" or upper-case "NG"; anything else,
    // empty included, counts as still writing.
    const WriteCase writes[] = {
        {std::string("ok\0ok\0", 6), WriteVerdict::Written},
        {std::string("OK\0OK\0", 6), WriteVerdict::Written},  // six bytes: any case
        {std::string("NG\0NG\0", 6), WriteVerdict::Failed},
        {std::string("ng\0Ng\0", 6), WriteVerdict::Failed},
        {"ok", WriteVerdict::Written},
        {"OK", WriteVerdict::StillWriting},  // two to five bytes: exact case
        {"NG", WriteVerdict::Failed},
        {std::string("ok\0", 3), WriteVerdict::Written},
        {"ng", WriteVerdict::StillWriting},
        {"", WriteVerdict::StillWriting},
        {"x", WriteVerdict::StillWriting},
        {"okay!!", WriteVerdict::StillWriting},
    };
    for (const WriteCase& c : writes)
        EXPECT_EQ(judgeRfidWrite(b(c.reply)), c.verdict) << c.reply;

    // A job failure is "NG" or "ng" followed by a zero byte, or lower-case "error"; a bare "NG",
    // upper-case "ERROR" and tag data are not.
    EXPECT_TRUE(isRfidJobFailure(b(std::string("NG\0", 3))));
    EXPECT_TRUE(isRfidJobFailure(b(std::string("ng\0", 3))));
    EXPECT_TRUE(isRfidJobFailure(b("error")));
    EXPECT_FALSE(isRfidJobFailure(b("ERROR")));
    EXPECT_FALSE(isRfidJobFailure(b("NG")));
    EXPECT_FALSE(isRfidJobFailure(b("E2801170")));

    EXPECT_EQ(judgeRfidWriteRead(b("error"), "AB").verdict, WriteVerdict::Failed);
    EXPECT_EQ(judgeRfidWriteRead(b(std::string("NG\0", 3)), "AB").verdict, WriteVerdict::Failed);
    // The reply "ab", a zero byte, then "12": five bytes in all.
    const WriteReadVerdict same = judgeRfidWriteRead(b(std::string("ab\0"
                                                                   "12",
                                                                   5)),
                                                     "AB12");
    // The tag is kept as read, lower case included, while the comparison with "AB12" ignores case.
    EXPECT_EQ(same.verdict, WriteVerdict::Written) << "zero bytes dropped, case ignored";
    EXPECT_EQ(same.tag, "ab12");
    // A tag that differs, or no reply at all, counts as still writing; with no reply there is no
    // tag.
    EXPECT_EQ(judgeRfidWriteRead(b("AB13"), "AB12").verdict, WriteVerdict::StillWriting);
    EXPECT_EQ(judgeRfidWriteRead({}, "AB12").verdict, WriteVerdict::StillWriting);
    EXPECT_FALSE(judgeRfidWriteRead({}, "AB12").tag);

    EXPECT_TRUE(isRfidConfirmation("OK"));
    EXPECT_TRUE(isRfidConfirmation("ok"));
    EXPECT_FALSE(isRfidConfirmation("NG"));
}

TEST(RfidLogTest, NumberedLinesEmptiedAfterAThousand) {
    RfidLog log;
    // Numbers are padded to three digits, and numbers past 999 are shown in full.
    EXPECT_EQ(log.add("E2"), "001:E2");
    for (int i = 2; i <= 1001; ++i)
        log.add("x");
    EXPECT_EQ(log.lines().back(), "1001:x");
    // With 1001 lines held, the next line empties the log first and numbering starts again at 001;
    // clearedLast reports that.
    EXPECT_EQ(log.add("y"), "001:y");
    EXPECT_TRUE(log.clearedLast());
}

class RfidJobs : public functions::test::FunctionsFixture {
  protected:
    RfidJobs() {
        // Each text is its own key, so a notice can be identified by its key alone.
        for (const char* key : {"Lang00010002", "Lang00010003", "Lang00010004", "Lang00010005",
                                "Lang00010006", "Lang00010008", "Lang00010009", "Lang00010010",
                                "_Wait_RfidRead", "_Wait_RfidWrite", "_Wait_RfidReply"})
            ctx.texts[key] = key;
    }
    std::vector<std::string> written() const {
        std::vector<std::string> out;
        for (const auto& w : line->writes)
            out.push_back(std::string(w.begin(), w.end()));
        return out;
    }
    // Builds the exact frame the printer gets for setting one key to one value, ending in CR LF.
    static std::string setval(const std::string& key, const std::string& value) {
        return "\x1B\x1C& V1 setval \"" + key + "\" \"" + value + "\"\r\n";
    }
    // Builds the frame that runs a named printer procedure, in the same framing as setval.
    static std::string doName(const std::string& name) {
        return "\x1B\x1C& V1 do \"" + name + "\"\r\n";
    }
    std::vector<std::string> keys(const RfidResult& r) {
        std::vector<std::string> out;
        for (const auto& n : r.notices)
            out.push_back(n.key);
        return out;
    }
    // One set of waits, bound to the fixture's job, is shared by every job a test runs.
    device::JobWaits waits{t};
};

TEST_F(RfidJobs, ReadOnAModelOutsideTheCpclList) {
    select(netRow("ZR-B400"));
    // One scripted answer per write: silence for the first two, the tag for the job itself.
    line->silent();                      // rfid_print
    line->silent();                      // CLS
    line->reply(bytesOf("E2801170AB"));  // the job
    const RfidResult r = rfidRead(waits, 5);
    EXPECT_EQ(written(), (std::vector<std::string>{doName("rfid_print"), "CLS\r\n",
                                                   setval("rfid_wr", "r,h,2,1,5")}));
    EXPECT_EQ(r.outcome, RfidOutcome::Done);
    EXPECT_EQ(r.data, "E2801170AB");
    EXPECT_EQ(keys(r), std::vector<std::string>{"Lang00010003"});
    // The port is closed once the job ends.
    EXPECT_EQ(line->closes, 1);
}

TEST_F(RfidJobs, ReadOnZrV340RunsInACpclLabel) {
    select(netRow("ZR-V340"));
    line->silent();
    line->silent();
    line->silent();
    // Only the PRINT line that ends the CPCL label gets an answer, and it is a failure.
    line->reply(bytesOf(std::string("NG\0", 3)));  // after PRINT
    const RfidResult r = rfidRead(waits, 12);
    EXPECT_EQ(written(),
              (std::vector<std::string>{doName("rfid_print"), setval("rfid_wr", "r,h,2,1,12"),
                                        "! 0 200 200 240 1\r\n", "PRINT\r\n"}));
    EXPECT_EQ(r.outcome, RfidOutcome::Failed);
    EXPECT_EQ(keys(r), std::vector<std::string>{"Lang00010002"});
    EXPECT_EQ(r.notices[0].kind, app::NoticeKind::Error);
}

TEST_F(RfidJobs, ReadWithoutAReplyGivesUpAfterSixSeconds) {
    select(netRow("ZR-B400"));
    const RfidResult r = rfidRead(waits, 12);
    EXPECT_EQ(r.outcome, RfidOutcome::Failed);
    EXPECT_EQ(keys(r), std::vector<std::string>{"Lang00010002"});
    EXPECT_GE(clock.sleptMs(), 6000u);
    // The read gives up after 6000 ms of fake time; the upper bound allows one polling step past
    // it.
    EXPECT_LE(clock.sleptMs(), 6100u);
}

TEST_F(RfidJobs, WriteVerdicts) {
    select(netRow("ZR-B400"));
    struct Case {
        std::string reply;
        RfidOutcome outcome;
        const char* key;
    };
    for (const Case& c : {Case{std::string("OK\0OK\0", 6), RfidOutcome::Done, "Lang00010005"},
                          Case{"OK", RfidOutcome::StillWriting, "Lang00010006"},
                          Case{"NG", RfidOutcome::Failed, "Lang00010004"},
                          Case{"", RfidOutcome::StillWriting, "Lang00010006"}}) {
        SCOPED_TRACE(c.reply);
        // Cleared each round so that written().back() is this round's job and not the one before.
        line->writes.clear();
        line->silent();
        line->silent();
        // An empty case is scripted as silence, not as an empty reply.
        if (c.reply.empty())
            line->silent();
        else
            line->reply(bytesOf(c.reply));
        const RfidResult r = rfidWrite(waits, "AB12");
        EXPECT_EQ(written().back(), setval("rfid_wr", "w,h,2,1,AB12"));
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(keys(r), std::vector<std::string>{c.key});
    }
}

TEST_F(RfidJobs, WriteAndReadBackInOneJobOutsideTheCpclList) {
    select(netRow("ZR-B400"));
    line->silent();
    line->silent();
    line->reply(bytesOf("ab12"));
    const RfidResult r = rfidWriteRead(waits, "AB12", 12);
    EXPECT_EQ(written(), (std::vector<std::string>{doName("rfid_print"), "CLS\r\n",
                                                   setval("rfid_wr", "s,h,2,1,12,AB12")}));
    EXPECT_EQ(r.data, "ab12");
    EXPECT_EQ(keys(r), std::vector<std::string>{"Lang00010005"});
}

TEST_F(RfidJobs, WriteAndReadBackOnZrV340) {
    select(netRow("ZR-V340"));
    for (int i = 0; i < 4; ++i)
        line->silent();
    // The write and the read are sent as two separate setval jobs before the label; the tag read
    // back differs, so the result is still writing but reports that tag.
    line->reply(bytesOf("AB34"));  // after PRINT: another tag came back
    const RfidResult r = rfidWriteRead(waits, "AB12", 2);
    EXPECT_EQ(written(),
              (std::vector<std::string>{doName("rfid_print"), setval("rfid_wr", "w,h,2,1,AB12"),
                                        setval("rfid_wr", "r,h,2,1,2"), "! 0 200 200 240 1\r\n",
                                        "PRINT\r\n"}));
    EXPECT_EQ(r.outcome, RfidOutcome::StillWriting);
    EXPECT_EQ(r.data, "AB34");
}

TEST_F(RfidJobs, AFailedSendEndsTheJobWithItsText) {
    select(netRow("ZR-B400"));
    // Every write fails, so each job ends right away with its own failure text.
    line->failWrite = true;
    EXPECT_EQ(keys(rfidWrite(waits, "AB")), std::vector<std::string>{"Lang00010004"});
    EXPECT_EQ(keys(rfidRead(waits, 1)), std::vector<std::string>{"Lang00010002"});
    EXPECT_EQ(rfidRead(waits, 1).outcome, RfidOutcome::SendFailed);
}

TEST_F(RfidJobs, SettingsAndCalibration) {
    ctx.texts["Lang00010011"] = "%s-%s";
    select(netRow("ZR-V340"));
    line->reply(bytesOf("ok"));
    // Surrounding spaces are trimmed before the value is sent.
    RfidResult r = rfidSet(waits, RfidSetting::Power, " 150 ");
    EXPECT_EQ(written().back(), setval("rfid_power_level", "150"));
    EXPECT_EQ(keys(r), std::vector<std::string>{"Lang00010005"});
    line->silent();
    r = rfidSet(waits, RfidSetting::Rssi, "255");
    // Without any answer the setting counts as sent but not confirmed.
    EXPECT_EQ(keys(r), std::vector<std::string>{"Lang00010009"}) << "sent, not confirmed";
    const std::size_t before = line->writes.size();
    // 151 is out of range, so it is refused before anything is written.
    r = rfidSet(waits, RfidSetting::Power, "151");
    EXPECT_EQ(r.outcome, RfidOutcome::Refused);
    EXPECT_EQ(line->writes.size(), before) << "nothing sent";
    line->reply(bytesOf("OK"));
    EXPECT_EQ(keys(rfidSet(waits, RfidSetting::Version, "V2")),
              std::vector<std::string>{"Lang00010005"});
    EXPECT_EQ(keys(rfidCalibrate(waits)), std::vector<std::string>{"Lang00010010"});
    EXPECT_EQ(written().back(), doName("rfid_calibrate"));

    select(netRow("ZR-B400"));
    // On ZR-B400 the version setting is refused.
    EXPECT_EQ(rfidSet(waits, RfidSetting::Version, "V2").outcome, RfidOutcome::Refused);
}

TEST_F(RfidJobs, ReadsTheSettings) {
    select(netRow("ZR-V340"));
    // Answers in the order the values are asked for: power, RSSI, version.
    line->reply(bytesOf("120"));
    line->reply(bytesOf("60"));
    line->reply(bytesOf("RFID V1.2"));
    const RfidSettings s = readRfidSettings(waits);
    EXPECT_EQ(s.power, "120");
    EXPECT_EQ(s.rssi, "60");
    EXPECT_EQ(s.version, "RFID V1.2");
    EXPECT_EQ(written().back(), std::string("\x1B\x1C& V1 getval \"rfid_version\"\r\n"));
    select(netRow("ZR-B400"));
    // On ZR-B400 the version is left unread.
    EXPECT_FALSE(readRfidSettings(waits).version) << "read only where it can be set";
}

}  // namespace
}  // namespace vexa::tools
