// What `tshost run` adds to a script for controls and events: WScript.Sleep
// waits on the thread's message queue (delivering timers, posted
// notifications and the events they raise), WScript.ConnectObject and
// friends connect objects' events to the script's procedures, and the
// controls given with --control are placed before the script starts, each
// a variable NAME of the script with its events going to Sub NAME_Event.
#pragma once

#include "host/controls/PlacedControl.h"
#include "host/events/EventConnections.h"
#include "host/script/Interpreter.h"

#include <iosfwd>
#include <memory>
#include <vector>

namespace host {

class ScriptControls {
public:
    ScriptControls() = default;
    ~ScriptControls();
    ScriptControls(const ScriptControls&) = delete;
    ScriptControls& operator=(const ScriptControls&) = delete;

    // Places the controls (design mode: UserMode false); false with the
    // error line written to `err`.
    bool Place(const std::vector<ControlSpec>& specs, bool designMode, std::ostream& err);
    // Hands the interpreter the sleep handler, the event binder and the
    // placed controls; call once, before Run.
    void Prepare(script::Interpreter& interpreter);
    // Ends every event connection and takes the controls off their sites
    // (after Run, before modules are unloaded).
    void Finish();

private:
    struct Placed {
        ControlSpec spec;
        PlacedControl control;
    };
    std::vector<Placed> controls_;
    std::unique_ptr<EventConnections> events_;
};

} // namespace host
