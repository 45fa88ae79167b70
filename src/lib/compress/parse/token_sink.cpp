/*
 * Passes parse progress to the callback, if there is one.
 */
#include "lib/compress/parse/token_sink.h"

// Moves last_progress even without a callback, so sink_append skips this for another step.
void sink_report_progress(token_sink& sink, std::int32_t pos) {
    if (sink.progress.report != nullptr) sink.progress.report(sink.progress.context, pos, sink.length);
    sink.last_progress = pos;
}
