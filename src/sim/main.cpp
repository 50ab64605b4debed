// vexa-sim: the emulated Vexa printer as a program.
#include <sys/prctl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <climits>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <optional>

#include "app/numbers.h"
#include "app/serial_speeds.h"
#include "app/text_utils.h"
#include "sim/simulator.h"
#include "sim/wire.h"

namespace {

// Help text that CLI11 prints after the option list; the exit statuses, option defaults and
// profile keys it names are meant to match what main and the profile reader do, so a change to one
// belongs in the other as well.
constexpr const char* kFooter = R"(
Output: one line "tcp: ADDRESS:PORT" for the TCP listener and, with --pty,
one line "pty: DEVICE" for the pseudo-terminal; the utility opens it as
"DEVICE,BAUDRATE_N". SIGINT or SIGTERM ends the program cleanly (pending print
jobs are spooled first). TCP clients are served one at a time; one that sends
nothing and is owed no reply for the idle timeout is disconnected.

Exit status: 0 after a signal; 1 when a port, the spool folder or the log
cannot be opened; 2 for a wrong option or a profile that cannot be read or
parsed (the message says where and what).

Profile file (INI): comments are whole lines starting with ';' (a ';' after
a value belongs to the value); section and key names compare without case.
Every line is blank, a comment, a [section] or KEY = VALUE inside a section.
Every section is optional; unknown sections, settings and limits are refused.

  [printer]
  model = KD-200              informational
  language = TSPL             informational
  protocol_byte = 1           answer to 1B 1B 08 (0 ESC/POS, 1 TSPL, 2 STAR,
                              3 CPCL, 4 ZPL, 5 EPL), or "none" for no answer
  key_value = yes             understands the 1B 1C 26 20 56 31 20 protocol
  version_bytes = 01 03 00 02 answer to ZZZGETVERSION (3 or 4 bytes)
  journey = 40000             answer to ZZZGETJOURNEY (4 bytes, big-endian)
  status_bits = 2012          bytes 17 and 18 of printer_status (hex)
  param_layout = label        start the parameter block from the settings a
                              new printer holds: label, 207, default, t25 or
                              receipt (the arrangements of the block)
  scan_reply = 6901234567892  what the scanner answers to do "scan_trigger":
                              text, or bytes after "hex:" (none: no answer)

  [param_block]               the 256-byte block; marker 78 and checksum
  hex = 78 00 ...             are added: 254 (or 256) bytes in "hex",
  34 = 08                     and/or bytes at offsets 1..253 (decimal or
  0x58 = 01 02                0x-hex); the rest as param_layout gave it,
                              or zero

  [values]                    named values for getval/setval: text, or
  version = V1.03.000         raw bytes after "hex:"
  printer_status = hex:00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 02 00
  pack_length = hex:00 10 00 00

  [keys.1]                    numbered values of bank 1 for getkey/setkey:
  0xCE = 01                   hex bytes, or text after "text:"
  0x68 = text:VEXA-KD200

  [rfid]                      an RFID encoder (defaults shown):
  tag = E28011700000020A1B2C3D4E  the tag: 24 hex characters, or "none"
  power = 100                 rfid_power_level, 0..150
  rssi = 50                   rfid_rssi_level, 0..255
  version = RFID V1.2         rfid_version
  job = direct                a job runs at its request; cpcl_label: when the
                              CPCL label after it prints (ZR-V340)

  [limits]                    what the printer holds (defaults shown):
  values = 1024               named values
  value_size = 4096           bytes of one named value
  keys = 4096                 numbered values, all banks
  files = 256                 stored files (downloads)
  line = 4096                 a key/value text request
  ota_chunk = 1048576         one OTA frame's chunk
  job = 67108864              a print job's spool file (the job goes on in the next)
  file = 67108864             a received file on disk (the rest is counted only)
  record_bytes = 4096         request bytes kept per recorded request and logged
  recorded = 100000           requests, actions and spool names kept
  record_memory = 16777216    bytes the request record holds in all (the oldest go)
  output = 1048576            unsent reply bytes before a client is no longer read
  idle_timeout = 30000        ms until a silent TCP client is disconnected (0: never)

Sample profiles: data/sim/tspl-label.ini (ZR-B400), kv-label.ini (KD-200),
mobile-escpos.ini (WQ336), dq207b.ini (DQ-207B), t25.ini (T25), p47.ini (P47),
s9-scanner.ini (S9 with a scanner), zr-v340.ini (ZR-V340 with an RFID
encoder); their names (tspl-label, kv-label, …) work without the files. Without
--profile: tspl-label.

Faults (--fault, repeatable): KIND[:ARG][@REQUEST]
  no-reply            read the request, answer nothing
  short[:N]           only the first N bytes of the reply (default: all but one)
  split[:MS]          the reply in two halves, MS ms apart (default 200)
  bad-checksum        parameter block / download acknowledgement: sum wrong
  bad-marker          parameter block: byte 0 not 78; acknowledgements: first
                      byte changed (an echo of another packet)
  status[:N]          download acknowledgement: status word N (default 1)
                      with a correct sum; OTA answer: status byte N
  delay[:MS]          answer after MS ms (default 500)
  drop[:N]            send N bytes of the reply (default 0), then close the
                      TCP connection (on the pty: the reply is cut)
  slow-write[:MS]     the RFID encoder answers a tag write MS ms late
                      (default 5000)
  ignore-write        a write (setval, setkey, param_write) is taken but not
                      kept: later reads give the old value
Without @REQUEST a fault applies to every reply; with it, once, to the next
reply to that request: a name (param_read, protocol_query, get_version,
get_journey, getval, getkey, download_packet, ota_frame, package_header, ...)
or name:key (getval:printer_status, getkey:0xce, do:factory_default); an
unknown name is refused. ignore-write@setval:density ignores the next write
of that value only; ignore-write@setkey ignores the next key written.

Records: --log FILE appends one line per event: time stamp, channel (tcp#N or
pty), "<" request name, key, details and the request bytes in hex, ">" the
reply bytes, "!" faults. At --log-max bytes (64 MiB) the file becomes FILE.1
(an older FILE.1 goes) and a new FILE begins with a line saying so. --spool
DIR receives every raw print job and every download (file-NNNN-KIND.bin),
written while the bytes arrive; a job is named after its language once it is
over: job-NNNN.tspl, .cpcl, .zpl, .epl, .txt (plain text) or .prn (anything
else).
)";

// The host and port taken from --listen; port 0 is passed on as it is, and listenTcp then reports
// the port actually bound.
struct Endpoint {
    std::string host;
    std::uint16_t port = 0;
};

// Splits "[HOST]:PORT" at the closing bracket and any other text at its last colon, so
// "localhost:9100" gives host "localhost" and port "9100", and "a:b:7" gives host "a:b" and port
// "7". An empty host or a port outside 0..65535 is refused with a message in error; out is written
// only on success.
bool parseEndpoint(const std::string& text, Endpoint& out, std::string& error) {
    std::string host;
    std::string port;
    if (!text.empty() && text[0] == '[') {
        const auto close = text.find(']');
        // Refuses a bracket that is never closed, and also "[x]" with nothing or no colon after
        // the bracket, since the port would start past it.
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            error = "expected [ADDRESS]:PORT, got \"" + text + "\"";
            return false;
        }
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        const auto colon = text.rfind(':');
        if (colon == std::string::npos) {
            error = "expected ADDRESS:PORT, got \"" + text + "\"";
            return false;
        }
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    long long number = 0;
    // Both branches meet here, so "[]:80" and ":80" are refused for their empty host in the same
    // way as a bad port.
    if (host.empty() || !vexa::app::parseInt(port, number) || number < 0 || number > 65535) {
        error = "expected ADDRESS:PORT with a port 0..65535, got \"" + text + "\"";
        return false;
    }
    out.host = host;
    out.port = static_cast<std::uint16_t>(number);
    return true;
}

// The sample names joined with ", ", for the --profile help line.
std::string sampleList() {
    std::string names;
    for (const std::string& n : vexa::sim::Profile::sampleNames()) {
        names += (names.empty() ? "" : ", ") + n;
    }
    return names;
}

// No name gives the tspl-label sample. A file that exists wins over a sample of the same name, and
// any other name is read as a path. fromFile throws ProfileError when the file cannot be read or
// parsed, and main turns that into exit status 2.
vexa::sim::Profile loadProfile(const std::string& name) {
    using vexa::sim::Profile;
    if (name.empty()) {
        return Profile::tsplLabel();
    }
    if (!std::filesystem::exists(name)) {
        for (const std::string& sample : Profile::sampleNames()) {
            if (name == sample) {
                return Profile::sample(sample);
            }
        }
    }
    return Profile::fromFile(name);
}

}  // namespace

// Parses the options, loads the profile and applies the overrides to it, then builds the
// Simulator, injects the faults, opens the listeners and prints their lines. It serves until
// SIGINT or SIGTERM arrives, then stops the simulator. Option and profile errors return 2, and
// other exceptions (ports, spool, log) return 1.
int main(int argc, char** argv) {
    CLI::App app{"vexa-sim: an emulated Vexa thermal label printer on TCP and a pseudo-terminal",
                 "vexa-sim"};
    app.footer(kFooter);
    std::string profilePath;
    std::string listen = "127.0.0.1:9100";
    bool withPty = false;
    std::string baudText = "9600";
    std::string spoolDir;
    std::string logPath;
    std::vector<std::string> faultTexts;
    std::string statusBits;
    // The default is 500 ms, and CLI11 limits the option to 10..600000 below.
    int jobIdleMs = 500;
    // Kept as an optional so that leaving the option out keeps whatever idle_timeout the profile
    // set.
    std::optional<long long> idleTimeoutMs;
    bool exitWithParent = false;
    app.add_option("--profile", profilePath,
                   "profile file (INI, see below) or a sample name: " + sampleList());
    app.add_option("--listen", listen,
                   "TCP address:port to listen on (port 0: any free port); "
                   "\"none\" for no TCP")
        ->capture_default_str();
    app.add_flag("--pty", withPty, "also serve on a pseudo-terminal (path printed on stdout)");
    app.add_option("--baud", baudText,
                   "baud rate of the pseudo-terminal: " + vexa::app::serialSpeedList(" or "))
        ->capture_default_str();
    app.add_option("--spool", spoolDir, "folder for raw print jobs and downloads");
    app.add_option("--log", logPath, "hex log of every request and reply (appended); - = stderr");
    // 64 MiB; 0 means the log is never renamed.
    std::uint64_t logLimit = 64u << 20;
    app.add_option("--log-max", logLimit,
                   "bytes the log file grows to before it is renamed to FILE.1 and begun anew "
                   "(0: no limit)")
        ->capture_default_str()
        ->check(CLI::Range(std::uint64_t{0}, std::uint64_t{1} << 40));
    app.add_option("--fault", faultTexts, "inject a fault: KIND[:ARG][@REQUEST] (see below)");
    app.add_option("--status-bits", statusBits,
                   "bytes 17 and 18 of printer_status as hex, e.g. 2012");
    app.add_option("--job-idle", jobIdleMs, "ms of silence that end a raw print job")
        ->capture_default_str()
        ->check(CLI::Range(10, 600000));
    app.add_option("--idle-timeout", idleTimeoutMs,
                   "ms without a byte from a TCP client (and no reply owed to it) after which "
                   "it is disconnected; 0 = never (default: the profile's [limits] idle_timeout, "
                   "30000)")
        ->check(CLI::Range(0LL, 86400000LL));
    app.add_flag("--exit-with-parent", exitWithParent,
                 "end (as on SIGTERM) when the process that started it ends, however it ends");
    // For --help, app.exit prints the help and returns status 0; every other parse error is
    // reported by hand so that it exits with 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // Every wrong option is wrong usage: exit status 2, as for a bad profile.
        std::cerr << "vexa-sim: " << e.what() << "\n(vexa-sim --help lists the options)\n";
        return 2;
    }

    try {
        vexa::sim::Profile profile = loadProfile(profilePath);
        // Applied after the profile is loaded, so --status-bits overrides a status_bits or
        // printer_status given in the profile.
        if (!statusBits.empty()) {
            std::uint8_t b17 = 0;
            std::uint8_t b18 = 0;
            std::string error;
            if (!vexa::sim::parseStatusBits(statusBits, b17, b18, error)) {
                std::cerr << "vexa-sim: --status-bits: " << error << '\n';
                return 2;
            }
            profile.setStatusBits(b17, b18);
        }
        int baud = 0;
        {
            long long number = 0;
            // The speed must be a number that termiosSpeedOf knows; a number that parses but has
            // no terminal speed is refused in the same way.
            if (!vexa::app::parseNumber(baudText, 0, INT32_MAX, number) ||
                !vexa::app::termiosSpeedOf(static_cast<int>(number))) {
                std::cerr << "vexa-sim: --baud: \"" << baudText << "\" is not a supported speed ("
                          << vexa::app::serialSpeedList() << ")\n";
                return 2;
            }
            baud = static_cast<int>(number);
        }
        // Overrides the profile's [limits] idle_timeout only when the option was given.
        if (idleTimeoutMs) {
            profile.limits.idleTimeout = std::chrono::milliseconds(*idleTimeoutMs);
        }
        std::vector<vexa::sim::Fault> faults;
        // Every fault is parsed before anything is opened, so a bad --fault text throws into the
        // catch blocks below while no port is bound yet.
        for (const std::string& text : faultTexts) {
            faults.push_back(vexa::sim::Fault::parse(text));
        }
        Endpoint endpoint;
        // "none" skips TCP, and the endpoint stays empty and unused. Without --pty as well there
        // would be nothing to serve.
        if (listen != "none") {
            std::string error;
            if (!parseEndpoint(listen, endpoint, error)) {
                std::cerr << "vexa-sim: --listen: " << error << '\n';
                return 2;
            }
        } else if (!withPty) {
            std::cerr << "vexa-sim: nothing to serve (--listen none without --pty)\n";
            return 2;
        }

        // A demo's emulator goes with the script that started it, also when
        // that script is killed and cannot clean up after itself.
        if (exitWithParent) {
            // The parent is read before the death signal is requested. If it ended in between, the
            // process has a new parent by now and the signal would never come, so the second
            // getppid check catches that case.
            const pid_t parent = ::getppid();
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                return 0;  // the parent ended before the request took hold
        }

        // The serving thread inherits this mask; the signals are taken below.
        sigset_t signals;
        // Blocked before start() creates any thread, so the two signals are only ever taken by
        // sigwait below. Without this, SIGINT would end the process by default, and stop() would
        // not spool the pending jobs.
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);

        vexa::sim::Options options;
        options.spoolDir = spoolDir;
        // "-" is turned into the stderr device path, so the log code only ever handles a path.
        options.logPath = logPath == "-" ? "/dev/stderr" : logPath;
        options.logLimit = logLimit;
        options.jobIdle = std::chrono::milliseconds(jobIdleMs);
        // Copied now because profile is moved into the Simulator on the next line.
        const std::string model = profile.model;
        const bool keyValue = profile.keyValue;
        vexa::sim::Simulator sim(std::move(profile), options);
        // Faults are in place before any listener opens, so even the first request is subject to
        // them.
        for (auto& fault : faults) {
            sim.injectFault(fault);
        }
        std::cout << "model: " << model << (keyValue ? " (key/value protocol)" : "") << '\n';
        if (listen != "none") {
            // listenTcp returns the bound port, which is the real one when --listen asked for port
            // 0.
            const std::uint16_t port = sim.listenTcp(endpoint.host, endpoint.port);
            std::cout << "tcp: " << endpoint.host << ':' << port << '\n';
        }
        if (withPty) {
            std::cout << "pty: " << sim.openPty(baud) << '\n';
        }
        // Flushed so that a parent process reading stdout has the "tcp:" and "pty:" lines before
        // any client can connect.
        std::cout.flush();
        sim.start();

        int received = 0;
        // Blocks until SIGINT or SIGTERM arrives; which of the two it was does not matter.
        sigwait(&signals, &received);
        sim.stop();
        return 0;
    } catch (const vexa::sim::ProfileError& e) {
        std::cerr << "vexa-sim: " << e.what() << '\n';
        return 2;
    } catch (const std::invalid_argument& e) {
        std::cerr << "vexa-sim: " << e.what() << '\n';
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "vexa-sim: " << e.what() << '\n';
        return 1;
    }
}
