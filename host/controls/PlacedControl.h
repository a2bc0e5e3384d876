// Controls placed as a form places them: created by programmatic
// identifier, given a client site (run or design mode, the terminal's
// dialog service) before anything else, then loaded from a property bag
// file or initialised new.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/control/ClientSite.h"
#include "platform/control/TextPropertyBag.h"

#include <optional>
#include <string>

namespace host {

// NAME=PROGID[:BAGFILE] as `tshost run --control` takes it.
struct ControlSpec {
    std::string name;
    std::string progId;
    std::string bagFile; // empty: a new control
};
// Nullopt when the text is not of that form (NAME must be an identifier).
std::optional<ControlSpec> ParseControlSpec(const std::string& text);

// The terminal's dialogs: a message is printed to standard output as a
// caption line in brackets followed by its text.
ComPtr<IDialogService> TerminalDialogService();

class PlacedControl {
public:
    // Creates, sites and loads the control; on failure `error` holds the
    // line to print ("error 0x... (tshost): ...") and the result is empty.
    // A bag file that does not exist is an error unless `missingBagIsNew`.
    static std::optional<PlacedControl> Place(const std::string& progId, const std::string& bagFile,
                                              const std::u16string& displayName, bool userMode,
                                              bool missingBagIsNew, std::string& error);
    PlacedControl(PlacedControl&&) = default;
    PlacedControl& operator=(PlacedControl&&) = default;
    // Takes the control off its site.
    ~PlacedControl();

    IDispatch* Object() const { return object_.Get(); }
    // The bag the control was loaded from (a new, empty one without a file).
    TextPropertyBag* Bag() const { return bag_.Get(); }

private:
    PlacedControl() = default;
    ComPtr<IDispatch> object_;
    ComPtr<ClientSite> site_;
    ComPtr<TextPropertyBag> bag_;
};

// The error line tshost prints for a failure with the thread's error
// information (or the system's text for `code`).
std::string DescribeFailure(HRESULT code, const std::string& context);

} // namespace host
