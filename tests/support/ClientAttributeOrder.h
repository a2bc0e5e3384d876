// The attribute order the client library writes, checked by the tests'
// in-memory service (QuizServiceModel) on every request: a change in what
// the client sends shows as a fault. The shipped service takes any order.
#pragma once

#include "quizservice/XmlElement.h"

namespace tstest {

// Throws tsquiz::RequestFault naming the first element whose attributes
// are not exactly the client's, in the client's order.
void CheckClientAttributeOrder(const tsquiz::XmlElement& operation);

} // namespace tstest
