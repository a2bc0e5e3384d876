/*
 * Runs the real programs as child processes for the station tests. Spawned forks and execs a
 * program with stdin on a pipe the test writes to. Stdout and stderr go to files named after a
 * stem, and tests read output by rereading those files. SetUp loads a roster, a quiz and a user
 * into the service database with tsquizd, picks a port and starts the service; TearDown stops the
 * reader and then the service. StartReader turns sheets into a file for the reader simulator, and
 * Station runs tsstation to completion.
 */
#include "StationFixture.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <fstream>
#include <sstream>
#include <thread>

namespace stationtest {

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Address and port in network byte order.
sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

// A free loopback port below the range the system hands out to outgoing
// connections: the service is stopped and started again on it, and in between
// a client of another test must not be given it as its own port.
int FreeLoopbackPort()
{
    // Seeding from the pid gives parallel test processes different sequences, and being static the
    // sequence continues across calls; ports fall in 20000 to 31999.
    static unsigned seed = static_cast<unsigned>(::getpid());
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int port = 20000 + static_cast<int>(rand_r(&seed) % 12000);
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            break;
        sockaddr_in address = Loopback(port);
        // Binding and closing at once only proves the port was free at that moment.
        const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (free)
            return port;
    }
    throw std::runtime_error("no free loopback port");
}

// Whether something accepts connections on the loopback port.
bool Accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address = Loopback(port);
    // connect succeeds only if something is listening.
    const bool accepted = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return accepted;
}

} // namespace

std::string FileBytes(const std::string& path) { return ReadAll(path); }

Spawned::Spawned(const std::vector<std::string>& argv, const std::filesystem::path& outputStem)
    : outPath_(outputStem.string() + ".out"), errPath_(outputStem.string() + ".err")
{
    int pipeFds[2];
    // O_CLOEXEC closes both ends in the child on exec; dup2's copy on fd 0 does not carry the
    // flag, so only stdin survives.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    pid_ = ::fork();
    // In the child, stdin comes from the pipe and stdout and stderr go to freshly truncated files.
    if (pid_ == 0) {
        ::dup2(pipeFds[0], 0);
        int out = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        // execv does not search PATH, so argv[0] must be a path; _exit(127) follows a failed exec
        // without running the parent's cleanup in the child.
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipeFds[0]);
    // With the read end closed here, the child sees end of input once the test closes the write
    // end.
    input_ = pipeFds[1];
}

Spawned::~Spawned()
{
    // A child that has not been reaped is killed and waited for, so none is left behind.
    if (status_ < 0 && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        Wait();
    }
    CloseInput();
}

void Spawned::Send(const std::string& text)
{
    // A failed write, such as to a child that has already exited, is ignored.
    if (input_ >= 0 && ::write(input_, text.data(), text.size()) < 0) {
    }
}

void Spawned::CloseInput()
{
    if (input_ >= 0)
        ::close(input_);
    input_ = -1;
}

void Spawned::Kill(int signal)
{
    // Only an unreaped child is signalled, since after reaping its pid may belong to another
    // process.
    if (status_ < 0)
        ::kill(pid_, signal);
}

int Spawned::Wait()
{
    if (status_ >= 0)
        return status_;
    int raw = 0;
    while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
    // Either the exit code or 128 plus the signal: SIGKILL (9) gives 137.
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return status_;
}

// Polls the output file every 10 ms until the text shows, the child exits or the time runs out.
bool Spawned::AwaitOutput(const std::string& text, int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (Out().find(text) != std::string::npos)
            return true;
        int raw = 0;
        // A child that exited is reaped, and one last read catches output written just before the
        // exit.
        if (status_ < 0 && ::waitpid(pid_, &raw, WNOHANG) == pid_) {
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            return Out().find(text) != std::string::npos;
        }
        if (status_ >= 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string Spawned::Out() const { return ReadAll(outPath_); }
std::string Spawned::Err() const { return ReadAll(errPath_); }

void StationFixture::SetUp()
{
    ASSERT_TRUE(registry_.Register(TS_TESSALYLIB_MODULE));
    ASSERT_TRUE(registry_.Register(TS_XMLDOM_MODULE));
    ASSERT_TRUE(registry_.Register(TS_SCANNER_MODULE));
    ASSERT_TRUE(registry_.Register(TS_DEXTINE_MODULE));
    std::string roster = "course_id,course_name,owner,student_id,first_name,last_name\n";
    // 250 students, 4711000000 to 4711000249.
    for (int i = 0; i < 250; ++i)
        roster += std::string(kCourse) + ",Biology 101,teacher," + StudentId(i) + ",First" + std::to_string(i) +
                  ",Last" + std::to_string(i) + "\n";
    const std::string tsquizd = TSQUIZD_PATH;
    auto run = [&](std::vector<std::string> args, const std::string& input = {}) {
        args.insert(args.begin(), tsquizd);
        tstest::ProcessResult r = tstest::RunProcess(args, {.environment = {}, .input = input});
        ASSERT_EQ(r.status, 0) << r.err;
    };
    run({"import", "--db", ServiceDb(), "roster", Write("roster.csv", roster)});
    // 25 single-answer (AND) questions of 4 points, two versions; version B prints them in reverse.
    std::string quiz = "course_id,quiz_id,quiz_name,versions,number,text,type,points,answer,penalty_points,"
                       "automatic_credit,and_or,B\n";
    for (int n = 1; n <= 25; ++n)
        quiz += std::string(kCourse) + "," + kQuiz + ",Cells and tissues,2," + std::to_string(n) + ",Question " +
                std::to_string(n) + ",1,4," + std::string(1, "EDCBA"[(n - 1) % 5]) + ",,false,and," +
                std::to_string(26 - n) + "\n";
    run({"import", "--db", ServiceDb(), "quiz", Write("quiz.csv", quiz)});
    // The password goes in on stdin.
    run({"user", "add", "--db", ServiceDb(), "teacher"}, std::string(kPassword) + "\n");
    port_ = FreeLoopbackPort();
    StartService();
}

void StationFixture::TearDown()
{
    StopReader();
    StopService();
}

void StationFixture::StartService()
{
    const std::string address = "127.0.0.1:" + std::to_string(port_);
    // A service started again writes to the same files: the last one's
    // "listening on" must not be taken for this one's.
    std::filesystem::remove(dir_ / "tsquizd.out");
    std::filesystem::remove(dir_ / "tsquizd.err");
    service_ = std::make_unique<Spawned>(
        std::vector<std::string>{TSQUIZD_PATH, "serve", "--db", ServiceDb(), "--listen", address},
        dir_ / "tsquizd");
    ASSERT_TRUE(service_->AwaitOutput("listening on ")) << service_->Err();
    std::string out = service_->Out();
    // 13 is the length of "listening on "; the URL is the rest of that line.
    url_ = out.substr(out.find("listening on ") + 13);
    url_ = url_.substr(0, url_.find('\n'));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Waits up to 30 seconds for the port to accept, without failing if it never does.
    while (!Accepts(port_) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void StationFixture::StopService()
{
    if (!service_)
        return;
    service_->Kill(SIGTERM);
    service_->Wait();
    service_.reset();
}

std::string StationFixture::StudentId(int i)
{
    char id[16];
    // Three zero-padded digits: 5 gives "4711000005".
    std::snprintf(id, sizeof id, "4711000%03d", i);
    return id;
}

std::array<std::string, 25> StationFixture::KeyAnswers(char version)
{
    // Master question m has the key "EDCBA"[(m-1) % 5]; version B prints master m as question 26-m.
    std::array<std::string, 25> answers;
    for (int n = 1; n <= 25; ++n) {
        // On version B question 1 is master 25, whose key is "EDCBA"[4] = 'A'.
        int master = version == 'B' ? 26 - n : n;
        answers[static_cast<size_t>(n - 1)] = std::string(1, "EDCBA"[(master - 1) % 5]);
    }
    return answers;
}

void StationFixture::StartReader(const std::vector<std::string>& sheets, std::vector<std::string> extra)
{
    StopReader();
    std::string file;
    for (const std::string& s : sheets) {
        for (unsigned char c : s) {
            // Backslash, '#', control bytes and bytes from 0x7F up are written as \xHH, so every
            // sheet stays on one line of the file.
            if (c == '\\' || c == '#' || c < 0x20 || c >= 0x7F) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\x%02X", c);
                file += escape;
            } else {
                file += static_cast<char>(c);
            }
        }
        file += "\n";
    }
    // A counter per call keeps each reader's files apart within the test directory.
    const std::string name = "reader" + std::to_string(++readers_);
    std::vector<std::string> argv{TSREADERSIM_PATH, "--sheets", Write(name + ".txt", file), "--com", "3",
                                  "--link", (dir_ / name).string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    reader_ = std::make_unique<Spawned>(argv, dir_ / name);
    ASSERT_TRUE(reader_->AwaitOutput("READY ")) << reader_->Err();
}

void StationFixture::StopReader()
{
    if (!reader_)
        return;
    // Closing stdin lets the reader finish before it is waited for.
    reader_->CloseInput();
    reader_->Wait();
    reader_.reset();
}

tstest::ProcessResult StationFixture::Station(std::vector<std::string> args, const std::string& input)
{
    args.insert(args.begin(), TSSTATION_PATH);
    return tstest::RunProcess(args, {.environment = {}, .input = input});
}

std::vector<std::string> StationFixture::NewScan(const std::string& journal, int timeoutSeconds) const
{
    // Reads port 3 with the fixed 25-answer layout and grades against the service URL found by
    // StartService.
    return {"scan",    "--journal", journal, "--com",    "3",    "--fixed25", "--service", url_, "--user",
            "teacher", "--course",  kCourse, "--quiz",   kQuiz,  "--timeout", std::to_string(timeoutSeconds)};
}

std::string StationFixture::Write(const std::string& name, const std::string& content) const
{
    std::filesystem::path file = dir_ / name;
    // The temporary stream is flushed and closed at the end of the statement, before the path is
    // returned.
    std::ofstream(file, std::ios::binary) << content;
    return file.string();
}

} // namespace stationtest
