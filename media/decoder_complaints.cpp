/*
 * Counts FFmpeg log messages per thread through one process-wide callback that looks up the
 * thread's innermost DecoderComplaints.
 */
#include "media/decoder_complaints.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

#include "media/missing_reference_lines.h"

namespace {
thread_local DecoderComplaints* counting = nullptr;
// Long enough for the start of every message told apart.
constexpr int kLineBytes = 256;
}  // namespace

struct ComplaintLog {
    static void handle(void* source, int level, const char* format, va_list arguments) {
        // FFmpeg levels grow less severe as their numbers grow, so this takes error-level through
        // debug messages, and trace ones go to the default handler.
        if (counting && level <= AV_LOG_DEBUG) {
            char line[kLineBytes];
            va_list copy;
            va_copy(copy, arguments);
            std::vsnprintf(line, sizeof line, format, copy);
            va_end(copy);
            const bool missingReference = saysAReferenceIsMissing(line);
            counting->missingReferences_ += missingReference;
            if (level <= AV_LOG_ERROR) {
                ++counting->count_;
                counting->missingReferenceErrors_ += missingReference;
                // Error-level messages are counted and not printed.
                return;
            }
        }
        av_log_default_callback(source, level, format, arguments);
    }
};

// Keeps the counter it covers, which the destructor puts back; counters on a thread must therefore
// end in reverse order of making.
DecoderComplaints::DecoderComplaints() : outer_(counting) {
    static std::once_flag installed;
    std::call_once(installed, [] { av_log_set_callback(&ComplaintLog::handle); });
    counting = this;
}

DecoderComplaints::~DecoderComplaints() { counting = outer_; }
