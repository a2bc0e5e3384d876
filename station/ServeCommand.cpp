// tsstation serve: the station's jobs in a browser. Serves the page and its
// JSON interface on loopback unless told otherwise; every request needs the
// token printed at the start.
#include "station/Commands.h"

#include "station/cli/Arguments.h"
#include "station/cli/CommandSupport.h"
#include "station/web/AccessToken.h"
#include "station/web/HttpServer.h"
#include "station/web/StationSite.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

using namespace station;

namespace {

constexpr const char* kHelp =
    "usage: tsstation serve --journal-dir DIR [--listen ADDR:PORT] [--cert FILE --key FILE]\n"
    "Serves the station's web interface for the jobs in DIR (default 127.0.0.1:8090) and prints\n"
    "the address to open, with a fresh access token. --cert and --key serve it over TLS; a\n"
    "non-loopback address without them is served but warned about.\n";

// The page's files: installed beside the program's share folder, or the source tree's.
std::string AssetDir()
{
    // The error_code overload makes read_symlink report failure instead of throwing; self is then
    // empty and the fallback below is used.
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    // For example, a program at /usr/bin/tsstation looks in /usr/share/tsstation/web.
    std::filesystem::path installed = self.parent_path().parent_path() / "share" / "tsstation" / "web";
    // The installed folder is used only when it holds index.html.
    if (!error && std::filesystem::exists(installed / "index.html"))
        return installed.string();
    return TSSTATION_WEB_SOURCE_ASSETS;
}

} // namespace

int RunServeCommand(int argc, char** argv)
{
    Arguments args(argc, argv, {"--journal-dir", "--listen", "--cert", "--key"}, {});
    if (args.Help()) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    const std::string dir = args.Required("--journal-dir");
    // The folder is checked before anything is served.
    if (!std::filesystem::is_directory(dir))
        throw UsageError("--journal-dir " + dir + " is not a folder");
    // --cert and --key must be given together or not at all.
    if (args.Has("--cert") != args.Has("--key"))
        throw UsageError("--cert and --key go together");
    web::ListenOptions listen;
    listen.address = args.Value("--listen").value_or("127.0.0.1:8090");
    if (args.Has("--cert")) {
        // The PEM text is read in whole here.
        listen.certPem = ReadTextFile(args.Required("--cert"), "the certificate");
        listen.keyPem = ReadTextFile(args.Required("--key"), "the key");
    }

    // Stop on SIGINT or SIGTERM: blocked here (every thread inherits the mask) and awaited below.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    // The mask is set before the server starts its threads, so they inherit it and the signals
    // reach only the sigwait below.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    // SIGPIPE is ignored so that writing to a closed connection does not end the process.
    signal(SIGPIPE, SIG_IGN);

    // A new token is made on each run, so a URL from an earlier run stops working.
    web::AccessToken token;
    web::StationSite site(dir, AssetDir());
    std::unique_ptr<web::HttpServer> server;
    try {
        // The handler captures site by reference; site is declared before server, so it is
        // destroyed after server and outlives every call.
        server = std::make_unique<web::HttpServer>(listen, token, [&](const web::Request& r) { return site.Answer(r); });
    } catch (const std::invalid_argument& e) {
        // An invalid_argument from the server, such as an unusable listen address, is reported as
        // a usage error.
        throw UsageError(e.what());
    }
    // A non-loopback address without TLS is still served; the only effect is this warning.
    if (!server->Loopback() && listen.certPem.empty())
        std::fprintf(stderr, "tsstation serve: warning: %s is reachable from other machines and not served over TLS "
                             "(--cert FILE --key FILE); the token and the password cross the network in clear\n",
                     listen.address.c_str());
    // The printed URL carries the token as a query parameter.
    Say("open " + server->BaseUrl() + "/?token=" + token.Text());
    int signalNumber = 0;
    // The main thread blocks here until SIGINT or SIGTERM; returning then destroys server before
    // site.
    sigwait(&stop, &signalNumber);
    Say("stopping");
    return 0;
}
