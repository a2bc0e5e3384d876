/*
 * Ties controls given on the command line to the interpreter. The calls go in order: Place creates
 * every control, Prepare wires events, sleep and script globals, and Finish, after the run, ends
 * connections and releases controls. The destructor calls Finish, so teardown also happens when
 * the caller skips it.
 */
#include "host/controls/ScriptControls.h"

#include "platform/control/MessageQueue.h"
#include "platform/values/CodePage.h"

#include <iostream>

namespace host {

ScriptControls::~ScriptControls() { Finish(); }

bool ScriptControls::Place(const std::vector<ControlSpec>& specs, bool designMode, std::ostream& err)
{
    // Stops at the first failure. Controls placed before it stay in controls_ until Finish. A
    // missing bag file is an error here.
    for (const ControlSpec& spec : specs) {
        std::string error;
        auto placed = PlacedControl::Place(spec.progId, spec.bagFile, Utf8ToWide(spec.name), !designMode,
                                           /*missingBagIsNew=*/false, error);
        if (!placed) {
            err << error << '\n';
            return false;
        }
        controls_.push_back(Placed{spec, std::move(*placed)});
    }
    return true;
}

void ScriptControls::Prepare(script::Interpreter& interpreter)
{
    // The caller captures the interpreter by reference, so the interpreter must outlive events_
    // and every sink still in use.
    events_ = std::make_unique<EventConnections>(
        [&interpreter](std::u16string_view name, VARIANT* args, size_t count) {
            return interpreter.CallProcedure(name, args, count);
        });
    EventConnections* events = events_.get();
    interpreter.SetEventBinder(
        [events](IDispatch* object, std::u16string_view prefix) { return events->Connect(object, prefix); },
        [events](IDispatch* object) { return events->Disconnect(object); });
    // The wait ends early once a handler has ended the script.
    interpreter.SetSleepHandler([events](LONG milliseconds) {
        std::cout.flush();
        RunLocalLoop(nullptr, 0, 0, static_cast<DWORD>(milliseconds), [events] { return events->Ending(); });
    });
    for (Placed& placed : controls_) {
        std::u16string name = Utf8ToWide(placed.spec.name);
        interpreter.DefineGlobal(name, Variant::FromDispatch(placed.control.Object()));
        // A control without events still takes its place.
        events_->Connect(placed.control.Object(), name + u"_");
    }
}

void ScriptControls::Finish()
{
    if (events_)
        events_->DisconnectAll();
    controls_.clear();
}

} // namespace host
