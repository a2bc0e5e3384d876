// tsquizd: a local quiz service on SQLite, speaking the service's SOAP
// operations over HTTP or HTTPS. See tsquizd.1.
#include "platform/cli/CommandLine.h"
#include "quizservice/DataTransfer.h"
#include "quizservice/QuizService.h"
#include "quizservice/SqliteBackup.h"
#include "quizservice/OpenStore.h"
#include "quizservice/PgStore.h"

#include "quizservice/SoapHttpServer.h"

#include <signal.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tsquiz::QuizService;

const char* const kUsage =
    "usage: tsquizd serve --db FILE|URI [--listen ADDR:PORT] [--cert FILE --key FILE]\n"
    "                     [--body-limit BYTES] [--request-timeout SECONDS]\n"
    "       tsquizd user add --db FILE NAME\n"
    "       tsquizd import --db FILE roster|quiz FILE\n"
    "       tsquizd export --db FILE results COURSE QUIZ\n"
    "       tsquizd backup --db FILE OUT\n";

const cli::ProgramUsage& Usage()
{
    // Built once, on first use; the help and version line is added here, so kUsage holds only the
    // commands.
    static const cli::ProgramUsage usage("tsquizd", std::string(kUsage) + "       tsquizd --help | -h | --version\n");
    return usage;
}

std::string ReadFile(const std::string& path)
{
    // Binary mode keeps the bytes as they are; a file that cannot be opened throws runtime_error,
    // which main reports without the synopsis.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A whole number of the option, within [1, max].
std::size_t Positive(const std::string& option, const std::string& text, std::size_t max)
{
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    // strtoull wraps a leading minus into a huge value and stops at the first non-digit, so the
    // text is also refused when empty, starting with '-', followed by other characters, out of
    // range (errno) or zero: "10k" stops at 'k' and fails, "0" fails.
    if (text.empty() || text[0] == '-' || *end || errno || value == 0 || value > max)
        throw std::invalid_argument(option + " takes a whole number from 1 to " + std::to_string(max) + ", not " +
                                    text);
    return static_cast<std::size_t>(value);
}

int Serve(const std::string& db, tsquiz::HttpServerOptions options, const std::string& cert, const std::string& key)
{
    // A certificate and a key are given both or neither.
    if (cert.empty() != key.empty())
        throw std::invalid_argument("--cert and --key go together");
    // One connection per request running at once; the first opens (and migrates) the file now.
    tsquiz::StorePool stores([db] { return tsquiz::OpenStore(db); });
    // An error opening or migrating the store reaches main here, before anything listens.
    stores.Acquire();
    QuizService service(stores);
    // Each line is built into one string before it is written, so it reaches the stream in one
    // piece.
    service.SetLog([](const std::string& line) { std::cerr << "tsquizd: " + line + "\n" << std::flush; });
    // An empty certificate means no TLS, as the warning below assumes.
    options.certificatePem = cert.empty() ? "" : ReadFile(cert);
    options.keyPem = key.empty() ? "" : ReadFile(key);

    // Stop on SIGINT or SIGTERM: blocked here (the server threads inherit
    // the mask) and awaited below.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    // Writing to a client that has closed its connection then fails with an error instead of
    // ending the process.
    signal(SIGPIPE, SIG_IGN);
    // Each connection is a descriptor: as many as the hard limit allows.
    rlimit files{};
    // Failures of getrlimit or setrlimit are ignored, leaving the limit as it was.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    const tsquiz::SoapHttpServer server(service, options);
    if (!server.Loopback() && options.certificatePem.empty())
        std::cerr << "tsquizd: warning: listening on " << options.listen
                  << " without TLS: passwords cross the network in clear (use --cert and --key)\n";
    // endl flushes, so a script reading standard output sees the address at once.
    std::cout << "listening on " << server.Url() << std::endl;
    int signalNumber = 0;
    sigwait(&stop, &signalNumber);
    // On SIGINT or SIGTERM the server, then the service and the store pool, are destroyed in
    // reverse order of construction.
    return 0;
}

// The password from the terminal (asked twice, not echoed), or the first
// line of standard input when that is not a terminal.
std::string ReadPassword()
{
    std::string password;
    if (!isatty(STDIN_FILENO)) {
        std::getline(std::cin, password);
        // A trailing CR is dropped, so a line with a CRLF ending gives the same password.
        if (!password.empty() && password.back() == '\r')
            password.pop_back();
        return password;
    }
    termios saved{};
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // Only echo is turned off; TCSAFLUSH also discards input typed before the prompt.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::string again;
    std::cerr << "Password: " << std::flush;
    std::getline(std::cin, password);
    std::cerr << "\nPassword again: " << std::flush;
    std::getline(std::cin, again);
    std::cerr << "\n";
    // The terminal is restored before the comparison, so echo returns even when the passwords
    // differ.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    if (password != again)
        throw std::runtime_error("the passwords differ");
    return password;
}

// Runs `work` on the database inside one transaction.
template <typename Work>
int InTransaction(const std::string& db, Work&& work)
{
    const std::unique_ptr<tsquiz::QuizStore> store = tsquiz::OpenStore(db);
    store->Begin();
    try {
        work(*store);
        store->Commit();
    } catch (...) {
        // Any exception from the work or the commit rolls back and propagates to main, so a failed
        // import leaves nothing stored.
        store->Rollback();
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
    // The command is checked before any option, so an unknown command fails first.
    if (args[0] != "serve" && args[0] != "user" && args[0] != "import" && args[0] != "export" && args[0] != "backup")
        return Usage().Fail("unknown command '" + args[0] + "'");
    std::string db, cert, key;
    tsquiz::HttpServerOptions server;
    std::vector<std::string> rest;
    // Options may come anywhere after the command; the serve-only options are recognised only with
    // serve and otherwise are unknown options. Other words go to `rest` in order.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next argument and advances i past it, so a value is never read as an option.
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
            value(server.listen);
        else if (arg == "--body-limit" && args[0] == "serve") {
            std::string text;
            value(text);
            // At most 2^32 bytes.
            server.bodyLimit = Positive(arg, text, std::size_t{1} << 32);
        } else if (arg == "--request-timeout" && args[0] == "serve") {
            std::string text;
            value(text);
            // 1 to 86,400 seconds (one day), which always fits an unsigned.
            server.requestTimeoutSeconds = static_cast<unsigned>(Positive(arg, text, 86400));
        }
        else if (arg == "--cert" && args[0] == "serve")
            value(cert);
        else if (arg == "--key" && args[0] == "serve")
            value(key);
        else if (arg.rfind("--", 0) == 0)
            throw std::invalid_argument("unknown option " + arg);
        else
            rest.push_back(arg);
    }
    // Every command needs --db, wherever on the line it is given.
    if (db.empty())
        throw std::invalid_argument("--db FILE is required");
    const std::string& command = args[0];
    // Each command takes an exact number of words; any other count ends in the wrong-arguments
    // failure below.
    if (command == "serve" && rest.empty())
        return Serve(db, server, cert, key);
    if (command == "user" && rest.size() == 2 && rest[0] == "add") {
        // The password is read before the database is opened, and an empty one is refused.
        const std::string password = ReadPassword();
        if (password.empty())
            throw std::runtime_error("the password must not be empty");
        return InTransaction(db, [&](tsquiz::QuizStore& store) { store.SetUser(rest[1], password); });
    }
    if (command == "import" && rest.size() == 2 && (rest[0] == "roster" || rest[0] == "quiz")) {
        // The input is opened before the store, so a missing file fails without touching the
        // database.
        std::ifstream in(rest[1], std::ios::binary);
        if (!in)
            throw std::runtime_error("cannot read " + rest[1]);
        return InTransaction(db, [&](tsquiz::QuizStore& store) {
            const int count = rest[0] == "roster" ? tsquiz::ImportRoster(store, in) : tsquiz::ImportQuiz(store, in);
            // The count is reported before the commit, which can still fail and roll everything
            // back.
            std::cerr << "imported " << count << (rest[0] == "roster" ? " course(s)" : " quiz(zes)") << "\n";
        });
    }
    if (command == "backup" && rest.size() == 1) {
        // Only a SQLite file is copied, outside any transaction.
        if (tsquiz::IsPostgresUri(db))
            throw std::runtime_error("backup copies a SQLite file; for PostgreSQL use pg_dump");
        tsquiz::BackupSqlite(db, rest[0]);
        return 0;
    }
    if (command == "export" && rest.size() == 3 && rest[0] == "results")
        return InTransaction(db, [&](tsquiz::QuizStore& store) {
            tsquiz::ExportResults(store, rest[1], rest[2], std::cout);
        });
    return Usage().Fail("wrong arguments for '" + command + "'");
}

} // namespace

int main(int argc, char** argv)
{
    try {
        // The program name is left out of the arguments.
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& e) {
        return Usage().Fail(e.what());
    } catch (const std::exception& e) {
        std::cerr << "tsquizd: " << e.what() << "\n";
        return 1;
    }
}
