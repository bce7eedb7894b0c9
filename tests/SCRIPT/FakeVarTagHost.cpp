/*
 * Holds the out-of-line parts of the test host fakes: a reader that hands out an in-memory string
 * in chunks, the fixed clock's conversion of seconds since 1970 to a UTC calendar time, the
 * in-memory game-file lookup, and report capture that formats printf-style messages into the
 * host's record.
 */
#include "SCRIPT/FakeVarTagHost.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vordane::testing_support {
namespace {

// Owns its bytes; at_ counts how many have been handed out, so successive Read calls return
// successive chunks and 0 at the end.
class CStringReader : public IFileReader {
public:
    explicit CStringReader(std::string bytes) : bytes_(std::move(bytes)) {}
    size_t Read(void* buffer, size_t n) override {
        // take is 0 once at_ reaches the end, so memcpy then copies nothing.
        const size_t take = std::min(n, bytes_.size() - at_);
        std::memcpy(buffer, bytes_.data() + at_, take);
        at_ += take;
        return take;
    }

private:
    std::string bytes_;
    size_t at_ = 0;
};

// Days from 1970-01-01 to the civil date (proleptic Gregorian), inverted.
void CivilFromDays(int64_t z, int32_t& y, int32_t& m, int32_t& d) {
    // Shifting by 719468 days moves day 0 to 0000-03-01, so each computed year starts in March and
    // ends with the leap day. For z=0 the steps give era=4, doe=135080, yoe=369, doy=306 and
    // mp=10, which yields 1970-01-01.
    z += 719468;
    // An era is 400 years of 146097 days; subtracting 146096 first makes the division floor for
    // negative z.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // yoe is the year within the era, 0 to 399; the three division terms take out the leap days.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
    // mp 10 and 11 are January and February, which belong to the next civil year; that is why y
    // adds 1 when m is at most 2.
    m = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int32_t>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

} // namespace

CLocalTime CFixedClock::LocalTime(int64_t t) {
    CLocalTime out;
    // Floor division keeps rest in 0 to 86399 for negative t: t=-1 gives days=-1 and rest=86399,
    // that is 1969-12-31 23:59:59.
    int64_t days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
    int64_t rest = t - days * 86400;
    CivilFromDays(days, out.year, out.month, out.day);
    out.hour = static_cast<int32_t>(rest / 3600);
    out.minute = static_cast<int32_t>(rest / 60 % 60);
    out.second = static_cast<int32_t>(rest % 60);
    return out;
}

std::unique_ptr<IFileReader> CMemoryScriptFiles::Open(const std::string& name) {
    auto it = game.find(name);
    if (it == game.end()) {
        // A name missing from game yields null, not an empty reader.
        return nullptr;
    }
    // The reader takes its own copy of the bytes, so later edits to game do not change an open
    // reader.
    return std::make_unique<CStringReader>(it->second);
}

void CFakeVarTagHost::VReport(int level, const char* format, va_list args) {
    va_list copy;
    // A va_list can be consumed only once, so the sizing pass uses a copy and the writing pass
    // uses args.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A negative or zero length leaves line empty, and the report is still recorded with its
    // level.
    std::string line(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) {
        // The size argument size()+1 lets vsnprintf write all n characters plus its terminating
        // null into the string's own terminator slot.
        std::vsnprintf(line.data(), line.size() + 1, format, args);
    }
    reports.lines.emplace_back(level, line);
}

} // namespace vordane::testing_support
