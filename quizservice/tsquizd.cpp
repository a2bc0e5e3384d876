// tsquizd: a local quiz service on SQLite, speaking the service's SOAP
// operations over HTTP or HTTPS. See tsquizd.1.
#include "platform/cli/CommandLine.h"
#include "quizservice/DataTransfer.h"
#include "quizservice/QuizService.h"
#include "quizservice/SqliteStore.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tsquiz::QuizService;

const std::size_t kMaxBody = 256u << 20;     // the largest request body taken
const unsigned kConnectionTimeoutSeconds = 60;  // idle time before a connection is dropped
const unsigned kMaxConnections = 64;

const char* const kUsage =
    "usage: tsquizd serve --db FILE [--listen ADDR:PORT] [--cert FILE --key FILE]\n"
    "       tsquizd user add --db FILE NAME\n"
    "       tsquizd import --db FILE roster|quiz FILE\n"
    "       tsquizd export --db FILE results COURSE QUIZ\n";

const cli::ProgramUsage& Usage()
{
    static const cli::ProgramUsage usage("tsquizd", std::string(kUsage) + "       tsquizd --help | -h | --version\n");
    return usage;
}

// One request's body as it arrives.
struct Upload {
    std::string body;
    bool tooLarge = false;
};

MHD_Result Send(MHD_Connection* connection, unsigned status, std::string body)
{
    // The response keeps the text until it is sent: a reply can be tens of megabytes.
    auto kept = std::make_unique<std::string>(std::move(body));
    MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
        kept->size(), kept->data(), [](void* text) { delete static_cast<std::string*>(text); }, kept.get());
    if (!response)
        return MHD_NO;
    kept.release();
    MHD_add_response_header(response, "Content-Type", "text/xml; charset=utf-8");
    const MHD_Result queued = MHD_queue_response(connection, status, response);
    MHD_destroy_response(response);
    return queued;
}

MHD_Result Answer(void* cls, MHD_Connection* connection, const char*, const char* method, const char*,
                  const char* data, size_t* size, void** context)
{
    QuizService& service = *static_cast<QuizService*>(cls);
    if (!*context) {
        if (std::strcmp(method, "POST") != 0)
            return Send(connection, MHD_HTTP_METHOD_NOT_ALLOWED,
                        QuizService::Fault("SOAP-ENV:Client", "The service takes POST requests only"));
        const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Content-Length");
        if (length && std::strtoull(length, nullptr, 10) > kMaxBody)
            return Send(connection, MHD_HTTP_CONTENT_TOO_LARGE,
                        QuizService::Fault("SOAP-ENV:Client", "The request is too large"));
        *context = new Upload;  // freed by Completed
        return MHD_YES;
    }
    Upload& upload = *static_cast<Upload*>(*context);
    if (*size) {
        if (!upload.tooLarge && upload.body.size() + *size > kMaxBody) {
            // What came so far is of no use: the rest is read and dropped.
            upload.tooLarge = true;
            upload.body = std::string();
        }
        if (!upload.tooLarge)
            upload.body.append(data, *size);
        *size = 0;
        return MHD_YES;
    }
    if (upload.tooLarge)
        return Send(connection, MHD_HTTP_CONTENT_TOO_LARGE,
                    QuizService::Fault("SOAP-ENV:Client", "The request is too large"));
    const char* action = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "SOAPAction");
    QuizService::Reply reply = service.HandleBody(action ? action : "", upload.body);
    upload.body = std::string();
    return Send(connection, static_cast<unsigned>(reply.status), std::move(reply.body));
}

void Completed(void*, MHD_Connection*, void** context, MHD_RequestTerminationCode)
{
    delete static_cast<Upload*>(*context);
    *context = nullptr;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// ADDR:PORT with ADDR an IPv4 address or an IPv6 address in brackets.
bool ParseListen(const std::string& text, sockaddr_storage& address, socklen_t& length, bool& v6)
{
    const auto colon = text.rfind(':');
    if (colon == std::string::npos)
        return false;
    std::string host = text.substr(0, colon);
    const std::string portText = text.substr(colon + 1);
    char* end = nullptr;
    const unsigned long port = std::strtoul(portText.c_str(), &end, 10);
    if (portText.empty() || *end || port > 65535)
        return false;
    std::memset(&address, 0, sizeof address);
    v6 = host.size() > 2 && host.front() == '[' && host.back() == ']';
    if (v6) {
        auto& in6 = reinterpret_cast<sockaddr_in6&>(address);
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(static_cast<uint16_t>(port));
        length = sizeof in6;
        return inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &in6.sin6_addr) == 1;
    }
    auto& in4 = reinterpret_cast<sockaddr_in&>(address);
    in4.sin_family = AF_INET;
    in4.sin_port = htons(static_cast<uint16_t>(port));
    length = sizeof in4;
    return inet_pton(AF_INET, host.c_str(), &in4.sin_addr) == 1;
}

int Serve(const std::string& db, const std::string& listen, const std::string& cert, const std::string& key)
{
    sockaddr_storage address{};
    socklen_t length = 0;
    bool v6 = false;
    if (!ParseListen(listen, address, length, v6)) {
        std::cerr << "tsquizd: --listen takes ADDR:PORT (an IPv4 address or [IPv6]), not " << listen << "\n";
        return 2;
    }
    if (cert.empty() != key.empty()) {
        std::cerr << "tsquizd: --cert and --key go together\n";
        return 2;
    }
    tsquiz::SqliteStore store(db);
    QuizService service(store);
    const std::string certPem = cert.empty() ? "" : ReadFile(cert);
    const std::string keyPem = key.empty() ? "" : ReadFile(key);

    // Stop on SIGINT or SIGTERM: blocked here (the server threads inherit
    // the mask) and awaited below.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    signal(SIGPIPE, SIG_IGN);

    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION;
    if (v6)
        flags |= MHD_USE_IPv6;
    std::vector<MHD_OptionItem> options = {
        {MHD_OPTION_SOCK_ADDR, 0, &address},
        {MHD_OPTION_CONNECTION_TIMEOUT, kConnectionTimeoutSeconds, nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, kMaxConnections, nullptr},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&Completed), nullptr},
    };
    if (!cert.empty()) {
        flags |= MHD_USE_TLS;
        options.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(certPem.c_str())});
        options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(keyPem.c_str())});
    }
    options.push_back({MHD_OPTION_END, 0, nullptr});
    std::unique_ptr<MHD_Daemon, void (*)(MHD_Daemon*)> daemon(
        MHD_start_daemon(flags, 0, nullptr, nullptr, &Answer, &service, MHD_OPTION_ARRAY, options.data(),
                         MHD_OPTION_END),
        MHD_stop_daemon);
    if (!daemon) {
        std::cerr << "tsquizd: cannot listen on " << listen << (cert.empty() ? "" : " with TLS") << "\n";
        return 1;
    }
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon.get(), MHD_DAEMON_INFO_LISTEN_FD);
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    getsockname(info->listen_fd, reinterpret_cast<sockaddr*>(&bound), &boundLength);
    char host[INET6_ADDRSTRLEN] = {};
    unsigned port = 0;
    if (v6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(bound);
        inet_ntop(AF_INET6, &in6.sin6_addr, host, sizeof host);
        port = ntohs(in6.sin6_port);
    } else {
        const auto& in4 = reinterpret_cast<const sockaddr_in&>(bound);
        inet_ntop(AF_INET, &in4.sin_addr, host, sizeof host);
        port = ntohs(in4.sin_port);
    }
    std::cout << "listening on " << (cert.empty() ? "http" : "https") << "://" << (v6 ? "[" : "") << host
              << (v6 ? "]" : "") << ":" << port << "/" << std::endl;
    int signalNumber = 0;
    sigwait(&stop, &signalNumber);
    return 0;
}

// The password from the terminal (asked twice, not echoed), or the first
// line of standard input when that is not a terminal.
std::string ReadPassword()
{
    std::string password;
    if (!isatty(STDIN_FILENO)) {
        std::getline(std::cin, password);
        if (!password.empty() && password.back() == '\r')
            password.pop_back();
        return password;
    }
    termios saved{};
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::string again;
    std::cerr << "Password: " << std::flush;
    std::getline(std::cin, password);
    std::cerr << "\nPassword again: " << std::flush;
    std::getline(std::cin, again);
    std::cerr << "\n";
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    if (password != again)
        throw std::runtime_error("the passwords differ");
    return password;
}

// Runs `work` on the database inside one transaction.
template <typename Work>
int InTransaction(const std::string& db, Work&& work)
{
    tsquiz::SqliteStore store(db);
    store.Begin();
    try {
        work(store);
        store.Commit();
    } catch (...) {
        store.Rollback();
        throw;
    }
    return 0;
}

int Run(const std::vector<std::string>& args)
{
    if (args.empty())
        return Usage().Fail("no command given");
    if (auto status = Usage().Standard(args[0]))
        return *status;
    if (args[0] != "serve" && args[0] != "user" && args[0] != "import" && args[0] != "export")
        return Usage().Fail("unknown command '" + args[0] + "'");
    std::string db, listen = "127.0.0.1:8080", cert, key;
    std::vector<std::string> rest;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size())
                throw std::invalid_argument(arg + " needs a value");
            into = args[++i];
        };
        if (auto status = Usage().Standard(arg))
            return *status;
        if (arg == "--db")
            value(db);
        else if (arg == "--listen" && args[0] == "serve")
            value(listen);
        else if (arg == "--cert" && args[0] == "serve")
            value(cert);
        else if (arg == "--key" && args[0] == "serve")
            value(key);
        else if (arg.rfind("--", 0) == 0)
            throw std::invalid_argument("unknown option " + arg);
        else
            rest.push_back(arg);
    }
    if (db.empty())
        throw std::invalid_argument("--db FILE is required");
    const std::string& command = args[0];
    if (command == "serve" && rest.empty())
        return Serve(db, listen, cert, key);
    if (command == "user" && rest.size() == 2 && rest[0] == "add") {
        const std::string password = ReadPassword();
        if (password.empty())
            throw std::runtime_error("the password must not be empty");
        return InTransaction(db, [&](tsquiz::SqliteStore& store) { store.SetUser(rest[1], password); });
    }
    if (command == "import" && rest.size() == 2 && (rest[0] == "roster" || rest[0] == "quiz")) {
        std::ifstream in(rest[1], std::ios::binary);
        if (!in)
            throw std::runtime_error("cannot read " + rest[1]);
        return InTransaction(db, [&](tsquiz::SqliteStore& store) {
            const int count = rest[0] == "roster" ? tsquiz::ImportRoster(store, in) : tsquiz::ImportQuiz(store, in);
            std::cerr << "imported " << count << (rest[0] == "roster" ? " course(s)" : " quiz(zes)") << "\n";
        });
    }
    if (command == "export" && rest.size() == 3 && rest[0] == "results")
        return InTransaction(db, [&](tsquiz::SqliteStore& store) {
            tsquiz::ExportResults(store, rest[1], rest[2], std::cout);
        });
    return Usage().Fail("wrong arguments for '" + command + "'");
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& e) {
        return Usage().Fail(e.what());
    } catch (const std::exception& e) {
        std::cerr << "tsquizd: " << e.what() << "\n";
        return 1;
    }
}
