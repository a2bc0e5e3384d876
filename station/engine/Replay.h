// Replay: every journaled record decoded and graded again (with the form
// the decoder holds, possibly a corrected one), what changed told line by
// line; applied, the new decode and grade are stored (corrections made by
// hand are kept and told where they now disagree). One transaction.
#pragma once

#include "station/engine/Decoder.h"
#include "station/journal/Journal.h"

#include <functional>
#include <string>

namespace station {

struct ReplayCount {
    size_t changed = 0;
    size_t sheets = 0;
};

// `say` receives one line per changed sheet and one per kept correction.
ReplayCount Replay(Journal& journal, const JobHeader& header, Decoder& decoder, bool apply,
                   const std::function<void(const std::string&)>& say);

} // namespace station
