#include "service/inet/InetSettings.h"

#include "platform/registry/Registry.h"

namespace InetStuff {

InetSettings ReadInetSettings()
{
    InetSettings settings;
    if (auto verify = Registry::GetDword(InetSettingsKey, "VerifyHostName"))
        settings.verifyHostName = *verify != 0;
    else if (auto text = Registry::GetString(InetSettingsKey, "VerifyHostName"))
        // Written as text by mistake: any value but "0" or nothing turns the
        // check on, so that a slip never weakens it.
        settings.verifyHostName = !text->empty() && *text != "0";
    if (auto proxy = Registry::GetString(InetSettingsKey, "Proxy"))
        settings.proxy = *proxy;
    return settings;
}

} // namespace InetStuff
