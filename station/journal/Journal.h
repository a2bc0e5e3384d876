// The job's journal: one SQLite file (WAL, synchronous=FULL) holding the job
// header and one row per sheet. A sheet's raw record is committed before
// anything else is done with it; decoding, grading, corrections and the
// upload state are written after, so a crash at any moment loses no record
// that reached the journal and the job goes on from what it holds.
#pragma once

#include "station/journal/Job.h"
#include "station/journal/Sqlite.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace station {

// A journal that cannot be used: missing, damaged, another program's file,
// or written by a newer station. The text says which, for the user.
class JournalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Journal {
public:
    static constexpr int kSchemaVersion = 1;

    // A new job; refuses a file that already holds one.
    static std::unique_ptr<Journal> Create(const std::string& path, const JobHeader& header);
    // An existing job; read-only never writes to the file.
    static std::unique_ptr<Journal> Open(const std::string& path, bool readOnly);
    // Whether the file exists and holds a job header (any schema).
    static bool HoldsJob(const std::string& path);

    const std::string& Path() const { return path_; }
    const JobHeader& Header() const { return header_; }

    // Commits the record's exact bytes and answers its sequence number.
    int64_t AppendRaw(std::string_view raw);
    void StoreDecode(int64_t sequence, const Decode& decode);
    void StoreAssessment(int64_t sequence, const Assessment& assessment);
    void StoreCorrection(int64_t sequence, const Correction& correction);
    void StoreUpload(int64_t sequence, UploadState state, const std::string& note, const std::string& digest);

    // A corrected form definition (replay --apply).
    void StoreFormText(const std::string& formText);

    std::vector<SheetRow> Sheets() const;
    // Every sheet with its record, decode (without its field text) and
    // corrections only: what a replay compares against.
    std::vector<SheetRow> Records() const;
    std::optional<SheetRow> Sheet(int64_t sequence) const;

    Database& Db() { return *db_; }

private:
    Journal(std::string path, std::unique_ptr<Database> db);
    void CheckSchema();
    // Every sheet; without `outcome`, no field text, grade or upload state.
    std::vector<SheetRow> Rows(bool outcome) const;
    void ReadHeader();
    void WriteHeader(const JobHeader& header);

    std::string path_;
    std::unique_ptr<Database> db_;
    JobHeader header_;
};

// Text forms shared by the journal, the commands and the exports.
std::string JoinAnswers(const std::vector<std::string>& answers);
std::vector<std::string> SplitAnswers(const std::string& text);
const char* UploadStateName(UploadState state);

} // namespace station
