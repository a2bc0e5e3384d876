// The upload of command files to a Pellora reader: one line at a time, each
// waiting for the reader's acknowledgement; one Upload event per call.
#include "omrcontrol/ReaderLink.h"

namespace {
constexpr int16_t kLineAcknowledgeSeconds = 2;
}

bool ReaderLink::UploadFile(const std::string& argument)
{
    if (properties_.Tessaly())
        return false;
    // One upload at a time: a second call gets its own failure at once
    // and the running one goes on.
    if (upload_) {
        FireUpload(false);
        return true;
    }
    if (!port_ || !open_) {
        FireUpload(false);
        return true;
    }
    upload_ = std::make_unique<Upload>(argument);
    std::optional<std::string> first = upload_->files.Next();
    StartUploadOfFile(first.value_or(std::string()));
    return true;
}

void ReaderLink::StartUploadOfFile(const std::string& path)
{
    auto reader = std::make_unique<UploadLineReader>();
    if (!reader->Open(path)) {
        input_ = path;
        EndUpload(false);
        return;
    }
    upload_->reader = std::move(reader);
    UploadNext();
}

void ReaderLink::UploadNext()
{
    if (!Uploading())
        return;
    UploadLineReader& reader = *upload_->reader;
    const uint8_t leadin = port_ ? port_->Chars().leadin : properties_.Leadin();
    std::optional<std::string> line;
    while ((line = reader.ReadLine())) {
        if (!line->empty() && static_cast<uint8_t>((*line)[0]) == leadin)
            break;
    }
    if (reader.Failed()) {
        EndUpload(false);
        return;
    }
    if (!line) {
        EndUpload(true);
        return;
    }
    SetTimeout(kLineAcknowledgeSeconds);
    // The whole line is one record, however long. A line that never left
    // needs no acknowledgement: its watchdog must not fire a Timeout later.
    if (!port_ || !port_->WriteLine(*line)) {
        StopWatchdog();
        EndUpload(false);
    }
}

void ReaderLink::EndUpload(bool succeeded)
{
    if (!upload_)
        return;
    upload_->reader.reset();
    if (succeeded && port_) {
        if (std::optional<std::string> next = upload_->files.Next()) {
            StartUploadOfFile(*next);
            return;
        }
    }
    upload_.reset();
    FireUpload(succeeded);
}

void ReaderLink::FireUpload(bool succeeded) { host_.Upload(succeeded ? 1 : 0); }
