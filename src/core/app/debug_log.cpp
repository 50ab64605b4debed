/*
 * Writes timestamped developer log lines to one file per local day. setFolder switches the log on
 * or off, and write formats each line from the injected clock and appends it. Both calls hold the
 * same mutex, so they do not interleave.
 */
#include "app/debug_log.h"

#include <cstdio>
#include <ctime>

#include "app/fs_utils.h"

namespace vexa::app {

namespace {

std::tm localTime(std::chrono::system_clock::time_point t) {
    const std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    // localtime_r fills the caller's own tm, so threads do not share a result buffer.
    localtime_r(&tt, &tm);
    return tm;
}

}  // namespace

void DebugLog::setFolder(std::filesystem::path folder) {
    std::lock_guard lock(mutex_);
    // An empty path stays empty, so enabled() reports off; any other folder gets a trailing
    // separator.
    folder_ = folder.empty() ? std::move(folder) : std::move(folder) / "";
}

std::string DebugLog::formatTime(std::chrono::system_clock::time_point t, char msSeparator) {
    const std::tm tm = localTime(t);
    // Keeps only the part below one second: a time 5.25 s past a whole second gives 250, printed
    // as ".250".
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()) %
                    std::chrono::seconds(1);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d%c%03d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, msSeparator,
                  static_cast<int>(ms.count()));
    return buf;
}

std::string DebugLog::formatDate(std::chrono::system_clock::time_point t) {
    const std::tm tm = localTime(t);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

std::filesystem::path DebugLog::fileFor(std::chrono::system_clock::time_point t) const {
    return folder_ / ("logfile" + formatDate(t) + ".log");
}

bool DebugLog::write(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (folder_.empty())
        return false;
    // One time value serves both the file name and the line, so a line written at midnight lands
    // in the file of its own date.
    const auto t = clock_->now();
    if (!dirExists(folder_) && !makeDirs(folder_))
        return false;
    // Binary append keeps the "\r\n" endings as written and never truncates the day's file.
    std::FILE* f = std::fopen(fileFor(t).c_str(), "ab");
    if (!f)
        return false;
    std::string line = formatTime(t);
    line += ':';
    line.append(text);
    line += "\r\n";
    const bool ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
    // Fails when either the write was short or the close failed.
    return std::fclose(f) == 0 && ok;
}

}  // namespace vexa::app
