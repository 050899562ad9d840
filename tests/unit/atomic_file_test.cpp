// Files written whole or not at all: the command file, the shortfall note and the .xlsx all
// go through a temporary file beside the target.
#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/cp1251.h"
#include "platform/program_path.h"
#include "platform/temporary_files.h"
#include "session/excel_class.h"
#include "spreadsheet/engine/formats/xlsx_writer.h"
#include "spreadsheet/engine/model/application.h"
#include "table/options_file.h"
#include "tests/support/fake_journal.h"
#include "tests/support/recording_server.h"
#include "tests/support/run_in_child.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/test_files.h"
#include "tests/unit/disk_calls.h"

namespace {

namespace fs = std::filesystem;
using testfiles::FilesIn;
using testfiles::ReadFile;
using testfiles::WriteFile;

class AtomicFile : public ::testing::Test {
protected:
    // Each test gets back the working directory it started in, and TearDown clears any program
    // file name a test set.
    void SetUp() override { previousDir_ = fs::current_path(); }
    void TearDown() override {
        platform::OverrideProgramFileName({});
        fs::current_path(previousDir_);
    }

    // scratch is declared before dir, and members are built in declaration order, so dir binds to
    // a path that already exists.
    testfiles::ScratchFolder scratch{"pelvar_atomic"};
    const fs::path& dir = scratch.Path();
    fs::path previousDir_;
};

TEST_F(AtomicFile, WritesANewFileAndReplacesAnOldOneWhole) {
    const fs::path target = dir / "файл.txt";
    platform::WriteFileAtomically(target.string(), "первый");
    EXPECT_EQ(ReadFile(target), "первый");
    // A 1 MiB content replaces a short one, then an empty one replaces that; after all three, only
    // the target is in the folder.
    const std::string large(1 << 20, 'z');
    platform::WriteFileAtomically(target.string(), large);
    EXPECT_EQ(ReadFile(target), large);
    platform::WriteFileAtomically(target.string(), "");
    EXPECT_EQ(ReadFile(target), "");
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"файл.txt"});
}

// What happened to the names in a folder while it was watched.
class FolderWatch {
public:
    // Non-blocking, so Read returns once the queued events are drained instead of waiting for
    // more.
    explicit FolderWatch(const fs::path& dir) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0)
            ::inotify_add_watch(fd_, dir.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_TO);
    }
    ~FolderWatch() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool Ok() const { return fd_ >= 0; }

    struct Seen {
        std::set<std::string> created, deleted, movedTo;
    };
    Seen Read() const {
        Seen seen;
        alignas(inotify_event) char buffer[64 * 1024];
        // Loops until read gives nothing; on an empty non-blocking queue read fails, which ends
        // the loop.
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                // len 0 means the event carries no name, stored as an empty string.
                const std::string name = event->len ? event->name : "";
                if (event->mask & IN_CREATE)
                    seen.created.insert(name);
                if (event->mask & IN_DELETE)
                    seen.deleted.insert(name);
                if (event->mask & IN_MOVED_TO)
                    seen.movedTo.insert(name);
                // Events differ in size: each header is followed by len bytes of name and padding.
                at += sizeof(inotify_event) + event->len;
            }
        }
        return seen;
    }

private:
    int fd_;
};

// Each writer of the program, made to fail after its temporary file exists: in a child
// process whose files cannot grow past 16 bytes.
struct WriterCase {
    const char* name;
    // A bare file name, joined to the test folder by each test.
    const char* target; // in the test's folder
    std::function<void(const fs::path& target)> write;
    // Text the thrown message must contain, next to the target's path.
    const char* reason; // what the user is told, in Russian
};

void WriteTheCommandFile(const fs::path& target) {
    fake::RecordingServer server;
    fake::Registry registry(server, fake::Registry::Mode::Running);
    fake::JournalFiles journals(server);
    fake::ScriptedDialogs dialogs;
    // One row of journal data gives the command file something to write.
    journals.Add("journal.xls", {{automation::Variant::Number(10), automation::Variant::Number(3),
                                  automation::Variant::Number(7), "Москва"}});
    Excel_Class session{SessionEnv{&registry, &dialogs, {}}};
    session.Connect();
    platform::FileDialog saveDialog{platform::FileDialogKind::Save, "*.cf|*.cf"};
    // The save dialog answers with target, so the command file is written there.
    dialogs.QueueFile(target.string());
    session.WriteCommandFile("journal.xls", saveDialog);
}

void WriteTheShortfallNote(const fs::path& target) {
    // The program file name is set to target without its extension, so the note is written at
    // target.
    platform::OverrideProgramFileName(target.parent_path() / target.stem());
    fake::RecordingServer server;
    fake::Registry registry(server, fake::Registry::Mode::Running);
    fake::ScriptedDialogs dialogs;
    Excel_Class session{SessionEnv{&registry, &dialogs, {}}};
    session.WriteShortfallNote();
}

void SaveAWorkbook(const fs::path& target) {
    const auto app = engine::NewApplication(2);
    app->Modify([&](engine::Application& a) {
        const auto book = a.AddWorkbook();
        // LongestNamesAreWritten reads this text back as s:значение.
        book->Sheet(0).SetValue(engine::CellRange::Cell(1, 1), std::string("значение"));
        engine::SaveWorkbook(*book, target.string());
    });
}

// FailedWrite requires each of these to fail under a 16-byte limit after its temporary file
// exists; DurableWrite runs the same writers with no limit.
const WriterCase kWriters[] = {
    {"WriteFileAtomically", "plain.txt",
     [](const fs::path& target) {
         // 4096 bytes, far past the 16-byte limit.
         platform::WriteFileAtomically(target.string(), std::string(4096, 'n'));
     },
     "\": файл слишком велик"},
    {"CommandFile", "pcm.cf", WriteTheCommandFile, "\": файл слишком велик"},
    {"ShortfallNote", "pelvar.AAG", WriteTheShortfallNote, "\": файл слишком велик"},
    {"Xlsx", "table.xlsx", SaveAWorkbook, ": не удалось записать файл: файл слишком велик"},
    {"OptionsFile", "save_option.txt",
     [](const fs::path& target) { WriteOptionsFile(target.string(), Options{}); },
     "\": файл слишком велик"},
};

// Names a case by its name alone in gtest output.
void PrintTo(const WriterCase& c, std::ostream* os) {
    *os << c.name;
}

class FailedWrite : public AtomicFile, public ::testing::WithParamInterface<WriterCase> {};

TEST_P(FailedWrite, LeavesTheTargetUntouchedAndNoTemporaryFile) {
    const WriterCase& c = GetParam();
    const fs::path target = dir / c.target;
    const std::string old = "the older file, which must survive";
    // The old content is longer than 16 bytes, but it is written here in the parent, which has no
    // limit.
    WriteFile(target, old);

    const FolderWatch watch(dir);
    ASSERT_TRUE(watch.Ok());
    // The writer runs in a child, so the limit stays out of this process; the folder is watched
    // from here.
    const testfiles::LimitedRun run = testfiles::RunWithFileSizeLimit(16, [&] { c.write(target); });
    // On failure this shows that the work returned, or else the child's own failure text.
    ASSERT_TRUE(run.threw) << (run.returned ? "it returned" : run.error);
    EXPECT_NE(run.error.find(target.string()), std::string::npos) << run.error;
    EXPECT_NE(run.error.find(c.reason), std::string::npos) << run.error;

    EXPECT_EQ(ReadFile(target), old);
    // Only the target is left: the temporary file the writer made is gone.
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{c.target});
    const FolderWatch::Seen seen = watch.Read();
    // An empty created set means the write failed before any temporary file existed, so the
    // cleanup would go untested.
    ASSERT_FALSE(seen.created.empty()) << "no temporary file was made: the failure came too early";
    // The target was written before the watch began, so it is in neither set; every name created
    // while watched was also deleted.
    EXPECT_EQ(seen.deleted, seen.created) << "every temporary file is gone";
    // Nothing was renamed into the folder, so the target was never replaced.
    EXPECT_EQ(seen.movedTo, std::set<std::string>{});

    // Without the limit the same writer replaces the file.
    c.write(target);
    // Without the limit the target's content changes, and it is still the only file.
    EXPECT_NE(ReadFile(target), old);
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{c.target});
}

INSTANTIATE_TEST_SUITE_P(Writers, FailedWrite, ::testing::ValuesIn(kWriters),
                         [](const auto& info) { return std::string(info.param.name); });

// A power cut at any moment leaves the old file or the whole new one: the temporary file
// reaches the disk before it takes the target's name, and the folder, which holds the
// name, reaches it after.
class DurableWrite : public AtomicFile, public ::testing::WithParamInterface<WriterCase> {};

TEST_P(DurableWrite, SyncsTheFileBeforeTheRenameAndTheFolderAfterIt) {
    using diskcalls::Call;
    // Calls are matched by exact path, so the folder is first resolved to its canonical form.
    const fs::path folder = fs::canonical(dir);
    const fs::path target = folder / GetParam().target;
    WriteFile(target, "the older file");
    std::vector<Call> calls;
    {
        // Calls are recorded only while recording exists; they are copied out before it is
        // destroyed.
        const diskcalls::DiskCalls recording;
        GetParam().write(target);
        calls = recording.Calls();
    }
    // The first rename onto the target; its source path is the temporary file.
    const auto renamed = std::find_if(calls.begin(), calls.end(), [&](const Call& call) {
        return call.kind == Call::Rename && call.to == target.string();
    });
    ASSERT_NE(renamed, calls.end()) << "no rename onto " << target;
    const auto synced = [&](auto from, auto to, const std::string& path) {
        return std::any_of(from, to, [&](const Call& call) {
            return call.kind == Call::Sync && call.path == path;
        });
    };
    // Only calls before the rename count: a sync made afterwards could not stop a half-written
    // file from taking the name.
    EXPECT_TRUE(synced(calls.begin(), renamed, renamed->path))
        << renamed->path << " was not synced before its rename";
    // Only calls after the rename count: the folder must be synced once it holds the new name.
    EXPECT_TRUE(synced(renamed + 1, calls.end(), folder.string()))
        << "the folder was not synced after the rename";
    EXPECT_NE(ReadFile(target), "the older file");
}

INSTANTIATE_TEST_SUITE_P(Writers, DurableWrite, ::testing::ValuesIn(kWriters),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TemporaryPath, NamesAskedAtTheSameMomentDiffer) {
    // 8 threads times 200 names gives 1600 names, and all of them must differ.
    constexpr int kThreads = 8;
    constexpr int kEach = 200;
    const std::string target = "/tmp/pelvar-target.txt";
    std::vector<std::vector<std::string>> names(kThreads);
    // The barrier releases every thread together, so their requests overlap as much as they can.
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < kEach; ++i)
                names[t].push_back(platform::TemporaryPathBeside(target));
        });
    for (std::thread& thread : threads)
        thread.join();
    std::set<std::string> all;
    for (const auto& some : names)
        for (const std::string& name : some) {
            // Every name lies in the target's folder.
            EXPECT_EQ(fs::path(name).parent_path(), fs::path(target).parent_path()) << name;
            all.insert(name);
        }
    // The set drops duplicates, so a size of 1600 means no name was given twice.
    EXPECT_EQ(all.size(), std::size_t(kThreads * kEach));
    // Names given out are kept for a signal's cleanup until they are let go.
    for (const std::string& name : all)
        platform::DiscardTemporary(name);

    // Another process asking with the same count so far gets another name too.
    const std::string child = testfiles::RunInChild(
        [&](int out) {
            // The child is a fork of this process, with the same count so far.
            const std::string name = platform::TemporaryPathBeside(target);
            return ::write(out, name.data(), name.size()) == ssize_t(name.size()) ? 0 : 1;
        },
        std::chrono::seconds(30));
    // The child's name matches none the parent gave before the fork, nor the next one the parent
    // gives.
    EXPECT_EQ(all.count(child), 0u) << child;
    const std::string another = platform::TemporaryPathBeside(target);
    EXPECT_NE(child, another);
    platform::DiscardTemporary(another);
}

// A name as long as the folder takes must not fail because its temporary name is longer.
TEST_F(AtomicFile, LongestNamesAreWritten) {
    std::string cyrillic;
    // 125 two-byte letters make 250 bytes, and with .xlsx the name reaches 255.
    for (int i = 0; i < 125; ++i)
        cyrillic += "ж";
    const std::string names[] = {
        std::string(244, 'a') + ".xlsx", // 249 bytes
        std::string(250, 'c') + ".xlsx",
        cyrillic + ".xlsx", // 255 bytes, cut for the temporary between two letters
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        const fs::path target = dir / name;
        // The temporary name must still fit in 255 bytes, so it is made by cutting the long name
        // short.
        const std::string temporary = platform::TemporaryPathBeside(target.string());
        const std::string temporaryName = fs::path(temporary).filename().string();
        EXPECT_LE(temporaryName.size(), 255u);
        EXPECT_EQ(fs::path(temporary).parent_path(), dir);
        // The test counts a '?' from the conversion as a letter cut in half.
        EXPECT_EQ(platform::Utf8ToCp1251(temporaryName).find('?'), std::string::npos)
            << "cut inside a letter: " << temporaryName;
        // The name was only asked for, never used; it is let go so the cleanup list no longer
        // holds it.
        platform::DiscardTemporary(temporary);

        platform::WriteFileAtomically(target.string(), "whole");
        EXPECT_EQ(ReadFile(target), "whole");
        SaveAWorkbook(target);
        // ReadBack throws, and so fails the test, when openpyxl cannot read the file.
        const auto facts = testfiles::ReadBack(target);
        EXPECT_TRUE(std::any_of(facts.begin(), facts.end(),
                                [](const auto& fact) { return fact.second == "s:значение"; }));
        // Only the target is left, and it is removed so the next name starts in an empty folder.
        EXPECT_EQ(FilesIn(dir), std::vector<std::string>{name});
        fs::remove(target);
    }
}

// A signal that ends the program during a save: its temporary file goes with it, an older
// target stays, and the program still ends by that signal.
TEST_F(AtomicFile, SignalDuringASaveRemovesItsTemporaryFile) {
    const fs::path target = dir / "table.xlsx";
    WriteFile(target, "older");
    // EXPECT_EXIT runs its block in a separate process, so each signal ends that process and not
    // the test.
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        EXPECT_EXIT(
            {
                platform::InstallTemporaryFileCleanup();
                const std::string first = platform::TemporaryPathBeside(target.string());
                const std::string second = platform::TemporaryPathBeside(target.string());
                WriteFile(first, "half a table");
                WriteFile(second, "another half");
                std::raise(signal);
                std::_Exit(0);
            },
            ::testing::KilledBySignal(signal), "");
        // Checked from the test's own process after the child died: both temporaries the child
        // made are gone.
        EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"table.xlsx"});
        EXPECT_EQ(ReadFile(target), "older");
    }
}

TEST_F(AtomicFile, SignalAfterASaveOrOneToIgnoreLeavesFilesAlone) {
    const fs::path target = dir / "table.xlsx";
    const fs::path kept = dir / "kept.txt";
    WriteFile(kept, "mine");
    EXPECT_EXIT(
        {
            platform::InstallTemporaryFileCleanup();
            const std::string temporary = platform::TemporaryPathBeside(target.string());
            WriteFile(temporary, "whole table");
            platform::CommitTemporary(temporary, target.string());
            // The name is let go: a file made under it later is no temporary of ours.
            WriteFile(temporary, "not ours");
            std::raise(SIGTERM);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
    // The commit put the whole table under the target's name.
    EXPECT_EQ(ReadFile(target), "whole table");
    // target, kept.txt and the file written later under the let-go name make three, so the signal
    // removed none of them.
    EXPECT_EQ(FilesIn(dir).size(), 3u);

    // Emptied again, so the next count sees only the file the second child made.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // A program started to ignore hang-ups (nohup) goes on ignoring them.
    EXPECT_EXIT(
        {
            std::signal(SIGHUP, SIG_IGN);
            platform::InstallTemporaryFileCleanup();
            const std::string temporary = platform::TemporaryPathBeside(target.string());
            WriteFile(temporary, "half");
            std::raise(SIGHUP);
            std::_Exit(7);
        },
        ::testing::ExitedWithCode(7), "");
    // The ignored SIGHUP ran no cleanup, so the child's temporary file is still there, and the
    // child went on to exit with 7.
    EXPECT_EQ(FilesIn(dir).size(), 1u);
}

} // namespace
