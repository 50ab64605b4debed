/*
 * Turns one connection's byte stream into events for the caller. feed() appends bytes to the
 * framer and parse() drains it piece by piece: requests go to the handler, and raw bytes are
 * written into the open spool job. A job ends at the next request, on a pause found by tick(), on
 * close(), or when a spool file reaches Limits::job, after which the rest goes on in a fresh file
 * of the same job. The caller must call tick() once deadline() is reached, so that pauses and
 * quiet transfers are acted on.
 */
#include "sim/session.h"

#include <algorithm>

namespace vexa::sim {

namespace {
// Bytes that tell a job's language and an RFID label's PRINT.
constexpr std::size_t kLabelHead = 256;
}  // namespace

// The framer's limits come from the shared printer state: line length, OTA chunk size and packet
// capacity.
Session::Session(PrinterState& state, int id, std::string channel,
                 std::chrono::milliseconds jobIdle)
    : state_(state),
      handler_(state, id, std::move(channel)),
      framer_(FramingLimits{state.limits.line, state.limits.otaChunk, state.packetCapacity}),
      jobIdle_(jobIdle) {}

void Session::feed(const std::uint8_t* data, std::size_t count, Clock::time_point now,
                   std::vector<Event>& out) {
    if (count == 0) {
        return;
    }
    // A pause before these bytes ends whatever was pending, as tick() would.
    if (lastReceived_ != Clock::time_point{} && now - lastReceived_ >= jobIdle_) {
        tick(now, out);
    }
    lastReceived_ = now;
    framer_.append(data, count);
    // Without force the framer may keep an incomplete piece until more bytes arrive.
    parse(now, false, out);
}

void Session::tick(Clock::time_point now, std::vector<Event>& out) {
    if (now - lastReceived_ >= jobIdle_) {
        if (!framer_.empty()) {
            // Forcing comes before endJob, so raw bytes the framer gives up now still land in the
            // job being ended.
            parse(now, true, out);
        }
        endJob(out);
        framer_.pause();
    }
    // The handler ticks on every call, pause or not, because it keeps its own timing for transfers
    // and packages.
    handler_.tick(now, jobIdle_, out);
}

// Same order as a pause in tick(), but unconditional, and the handler is closed last.
void Session::close(Clock::time_point now, std::vector<Event>& out) {
    if (!framer_.empty()) {
        parse(now, true, out);
    }
    endJob(out);
    framer_.pause();
    handler_.close(out);
}

std::optional<Clock::time_point> Session::deadline() const {
    std::optional<Clock::time_point> due = handler_.deadline(jobIdle_);
    // The pause only matters while something is pending: buffered bytes, an open job, or a framer
    // inside a piece. Example: last bytes at 10.000 s with jobIdle 500 ms give 10.500 s, unless
    // the handler's deadline is sooner.
    if (!framer_.empty() || job_ || !framer_.atBoundary()) {
        const Clock::time_point pause = lastReceived_ + jobIdle_;
        if (!due || pause < *due) {
            due = pause;
        }
    }
    return due;
}

void Session::parse(Clock::time_point now, bool force, std::vector<Event>& out) {
    for (;;) {
        // With a package open, a payload still owed means payload bytes are expected; none owed
        // means the next package header is.
        Expect expect = Expect::Requests;
        if (handler_.packageOpen()) {
            expect =
                handler_.packagePayloadLeft() > 0 ? Expect::PackagePayload : Expect::PackageHeader;
        }
        const Piece piece = framer_.next(expect, handler_.packagePayloadLeft(), force);
        switch (piece.kind) {
            case Piece::Kind::NeedMore:
                return;
            case Piece::Kind::Request:
                // A request ends any raw job first, so the job's event comes before the request's
                // events in `out`.
                endJob(out);
                handler_.handle(piece.data, piece.size, now, out);
                break;
            case Piece::Kind::Raw:
                appendRaw(piece.data, piece.size, out);
                break;
            case Piece::Kind::PackageHeader:
                handler_.packageHeader(piece.data, now, out);
                break;
            case Piece::Kind::PackagePayload:
                handler_.packagePayload(piece.data, piece.size, now);
                break;
            case Piece::Kind::PackageEnd:
                handler_.endPackage(false, out);
                break;
        }
    }
}

void Session::appendRaw(const std::uint8_t* p, std::size_t n, std::vector<Event>& out) {
    while (n > 0) {
        if (!job_) {
            // Job start uses wall-clock time for the record, not `now`. labelHead_ is not reset
            // here: it spans all spool files of one job.
            job_ = state_.spool.openJob();
            jobHead_.clear();
            jobStart_ = std::chrono::system_clock::now();
        }
        // A job is cut into spool files of at most Limits::job bytes.
        const std::uint64_t room = state_.limits.job - std::min(state_.limits.job, job_->size());
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(room, n));
        job_->append(p, take);
        // jobHead_ holds at most recordBytes and starts empty in each spool file, so each file's
        // event carries its own first bytes.
        const std::size_t head = std::min(take, state_.limits.recordBytes - jobHead_.size());
        jobHead_.insert(jobHead_.end(), p, p + head);
        const std::size_t label =
            std::min(take, kLabelHead - std::min(kLabelHead, labelHead_.size()));
        labelHead_.insert(labelHead_.end(), p, p + label);
        p += take;
        n -= take;
        if (job_->size() >= state_.limits.job) {
            endPiece(out);
        }
    }
}

void Session::endJob(std::vector<Event>& out) {
    if (!job_) {
        return;
    }
    endPiece(out);
    // Moved-from contents are unspecified, hence the explicit clear.
    const Bytes head = std::move(labelHead_);
    labelHead_.clear();
    jobLanguage_.clear();
    handler_.jobPrinted(head, out);
}

void Session::endPiece(std::vector<Event>& out) {
    // job_ is emptied before the file is finished, so the next raw byte opens a new file.
    SpoolFile job = std::move(*job_);
    job_.reset();
    job.close();
    // A job cut into several files is named by its first bytes.
    if (jobLanguage_.empty()) {
        // Computed once per job and reused for its later files; endJob clears it for the next job.
        jobLanguage_ = jobLanguage(
            std::string_view(reinterpret_cast<const char*>(labelHead_.data()), labelHead_.size()));
    }
    job.renameExtension(jobLanguage_);
    Event ev = handler_.makeEvent("raw", jobHead_.data(), jobHead_.size());
    // Swapping with an empty buffer also frees its capacity.
    Bytes().swap(jobHead_);
    // The record keeps only the first recordBytes as raw data, while size is the whole file's.
    ev.request.size = job.size();
    ev.request.time = jobStart_;
    ev.request.key = job.path();
    ev.request.detail = job.problem();
    ev.spooled = Event::Spooled::Job;
    ev.path = job.path();
    ev.problem = job.problem();
    out.push_back(std::move(ev));
}

}  // namespace vexa::sim
