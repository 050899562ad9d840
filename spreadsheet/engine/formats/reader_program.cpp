#include "spreadsheet/engine/formats/reader_program.h"

#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>

#include "platform/child_process.h"
#include "spreadsheet/engine/formats/book_wire.h"
#include "spreadsheet/engine/model/workbook.h"

namespace engine {

namespace {

std::mutex isolationMutex;

// Made on first use: a test's or fuzz target's own static set-up may come first.
ReaderIsolation& StoredIsolation() {
    // A journal of 65,536 rows takes a second or two; a reader still busy after the limit
    // is stuck.
    static ReaderIsolation isolation;
    return isolation;
}

ReaderIsolation Isolation() {
    std::lock_guard lock(isolationMutex);
    return StoredIsolation();
}

// The reader program and its arguments for path.
std::vector<std::string> ReaderCommand(const ReaderIsolation& apart, const std::string& path) {
    std::vector<std::string> command = apart.command;
    if (command.empty())
        command.push_back(platform::ProgramBeside(kBookReaderProgram));
    command.push_back(path);
    return command;
}

// A file as it was when a reading started: a change since then means reading again.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    bool operator==(const FileStamp& o) const {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }
};

std::optional<FileStamp> StampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

struct Started {
    std::string path;
    FileStamp stamp;
    std::unique_ptr<platform::ProgramRun> run;
};
Started ahead; // under isolationMutex

// The reading started ahead for path, when the file is as it was then; any other one is
// dropped.
std::unique_ptr<platform::ProgramRun> TakeAhead(const std::string& path) {
    const std::optional<FileStamp> now = StampOf(path);
    Started taken;
    {
        std::lock_guard lock(isolationMutex);
        std::swap(taken, ahead);
    }
    if (taken.run && taken.path == path && now && *now == taken.stamp)
        return std::move(taken.run);
    return nullptr;
}

} // namespace

void SetReaderIsolation(ReaderIsolation changed) {
    Started dropped;
    std::lock_guard lock(isolationMutex);
    StoredIsolation() = std::move(changed);
    std::swap(dropped, ahead);
}

void ReadAhead(const std::string& path) {
    const ReaderIsolation apart = Isolation();
    const std::optional<FileStamp> stamp = StampOf(path);
    if (apart.run || !stamp)
        return;
    Started started{path, *stamp, nullptr};
    try {
        started.run = std::make_unique<platform::ProgramRun>(
            ReaderCommand(apart, path), platform::ProgramLimits{apart.limit, apart.memory});
    } catch (const platform::ChildFailure&) {
        // ReadContained starts the reader again and tells why it cannot.
        return;
    }
    std::lock_guard lock(isolationMutex);
    std::swap(started, ahead);
}

std::shared_ptr<Workbook> ReadContained(const std::string& path, const std::string& name,
                                        const BookReader& read) {
    std::string bytes;
    try {
        const ReaderIsolation apart = Isolation();
        if (apart.run) {
            bytes = apart.run([&](int out) { return ReadBookInto(path, read, out); }, apart.limit);
        } else if (const auto started = TakeAhead(path)) {
            bytes = started->Finish();
        } else {
            bytes = platform::RunProgram(ReaderCommand(apart, path), {apart.limit, apart.memory});
        }
    } catch (const platform::ProgramNotStarted& failure) {
        // No fault of the file's.
        throw BookError(failure.what());
    } catch (const platform::ChildFailure& failure) {
        Damaged(failure.what());
    }
    auto book = std::make_shared<Workbook>(name, nullptr);
    LoadBook(bytes, *book);
    return book;
}

} // namespace engine
