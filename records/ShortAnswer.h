// One accepted answer of a fill-in or short-answer question. Never changed
// in place, so copies of a question share them.
#pragma once

#include <string>

namespace Tessaly {

struct ShortAnswer {
    std::string Text;
};

} // namespace Tessaly
