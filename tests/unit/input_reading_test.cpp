// Every file the programs read must be a regular file within a size: a FIFO nobody writes
// to, a device that never ends, a socket, a folder, or a file past the size are refused at
// once, named with what they are, and never waited on or read to their end.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "platform/child_process.h"
#include "platform/input_reading.h"
#include "platform/settings_file.h"
#include "readers/report_parser.h"
#include "spreadsheet/engine/formats/reader_program.h"
#include "spreadsheet/engine/formats/workbook_reader.h"
#include "spreadsheet/engine/model/application.h"
#include "table/options_file.h"
#include "tests/support/fifo_unblocker.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;
constexpr std::uintmax_t kMiB = 1 << 20;

// What reading a file gave: the error's text, or nothing when it was read.
using Read = std::function<std::string(const std::string& path)>;

template <typename F> Read Catching(F read) {
    return [read](const std::string& path) {
        try {
            read(path);
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
        return std::string();
    };
}

struct Reader {
    const char* name;
    Read read;
    const char* says; // ahead of the path in the error
};

// The reader program's answer ends with its reason when it reads nothing.
std::string ReaderProgramAnswer(const std::string& path) {
    return platform::RunProgram({platform::ProgramBeside(engine::kBookReaderProgram), path},
                                {std::chrono::seconds(60)});
}

const Reader kReaders[] = {
    {"report", Catching([](const std::string& p) { readers::ReadReportFile(p); }),
     "Не удалось прочитать отчет \""},
    {"options", Catching([](const std::string& p) { ReadOptionsFile(p); }),
     "Не удалось прочитать файл настроек \""},
    {"report with its stamp", Catching([](const std::string& p) {
         platform::ReadStamp stamp;
         readers::ReadReportFile(p, stamp);
     }),
     "Не удалось прочитать отчет \""},
    {"journal", Catching([](const std::string& p) {
         const auto app = engine::NewApplication();
         app->Modify([&](engine::Application& a) { engine::OpenWorkbook(a, p); });
     }),
     "Файл \""},
};

class NotAFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
        fs::create_symlink(Path("fifo"), Path("link"));
        fs::create_directory(Path("folder"));
        MakeSocket(Path("socket"));
    }

    std::string Path(const std::string& name) const { return (scratch.Path() / name).string(); }

    static void MakeSocket(const std::string& path) {
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(s, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(path.size(), sizeof address.sun_path);
        path.copy(address.sun_path, path.size());
        ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(s);
    }

    // A file of size bytes that takes no room on the disk.
    std::string Sparse(const std::string& name, std::uintmax_t size) const {
        testfiles::WriteFile(Path(name), "");
        fs::resize_file(Path(name), size);
        return Path(name);
    }

    testfiles::ScratchFolder scratch{"pelvar_not_a_file"};
};

TEST_F(NotAFile, EveryReaderRefusesItAtOnceSayingWhatItIs) {
    struct Kind {
        std::string path;
        const char* is;
    };
    const Kind kinds[] = {
        {Path("fifo"), "это канал (FIFO), а не файл"},
        {Path("link"), "это канал (FIFO), а не файл"},
        {"/dev/zero", "это устройство, а не файл"},
        {Path("socket"), "это сокет, а не файл"},
    };
    for (const Reader& reader : kReaders) {
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(std::string(reader.name) + " " + kind.path);
            const testfiles::FifoUnblocker unblocker({Path("fifo")});
            const std::string error = reader.read(kind.path);
            EXPECT_FALSE(unblocker.Unblocked()) << "waited for a writer";
            EXPECT_NE(error.find(reader.says + kind.path + "\""), std::string::npos) << error;
            EXPECT_NE(error.find(kind.is), std::string::npos) << error;
        }
    }
}

TEST_F(NotAFile, TheReaderProgramRefusesItAtOnceItself) {
    // The program that reads a journal may be started on a name that became a FIFO after
    // the caller looked at it.
    const testfiles::FifoUnblocker unblocker({Path("fifo")});
    const std::string answer = ReaderProgramAnswer(Path("fifo"));
    EXPECT_FALSE(unblocker.Unblocked()) << "waited for a writer";
    EXPECT_NE(answer.find("это канал (FIFO), а не файл"), std::string::npos) << answer;
    EXPECT_NE(ReaderProgramAnswer("/dev/zero").find("это устройство, а не файл"),
              std::string::npos);
}

TEST_F(NotAFile, SettingsThatAreNoFileAreNoSettings) {
    const testfiles::FifoUnblocker unblocker({Path("fifo")});
    for (const std::string& path :
         {Path("fifo"), std::string("/dev/zero"), Path("socket"), Sparse("big.txt", kMiB + 1)}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(platform::ReadSettingsFile(path), platform::Settings{});
    }
    EXPECT_FALSE(unblocker.Unblocked()) << "waited for a writer";
}

TEST_F(NotAFile, AFileLargerThanItsKindIsRefusedBeforeItIsRead) {
    struct Limit {
        const Reader& reader;
        std::uintmax_t limit;
        const char* says;
    };
    const Limit limits[] = {
        {kReaders[0], 512 * kMiB, "файл больше 512 МБ"},
        {kReaders[1], kMiB, "файл больше 1 МБ"},
        {kReaders[2], 512 * kMiB, "файл больше 512 МБ"},
        {kReaders[3], 256 * kMiB, "файл больше 256 МБ"},
    };
    for (const Limit& l : limits) {
        SCOPED_TRACE(l.reader.name);
        const std::string over = Sparse("over", l.limit + 1);
        const std::string error = l.reader.read(over);
        EXPECT_NE(error.find(l.reader.says + over + "\""), std::string::npos) << error;
        EXPECT_NE(error.find(l.says), std::string::npos) << error;
    }
    EXPECT_NE(ReaderProgramAnswer(Sparse("big.xls", 256 * kMiB + 1)).find("файл больше 256 МБ"),
              std::string::npos);
}

TEST_F(NotAFile, AFileIsReadWholeUpToItsLimitAndNotAByteBeyond) {
    struct Case {
        std::size_t size;
        const char* error; // nothing when it is read
    };
    const Case cases[] = {{0, nullptr}, {16, nullptr}, {17, "файл больше 16 байт"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::string bytes(c.size, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>('a' + i);
        testfiles::WriteFile(Path("file"), bytes);
        try {
            EXPECT_EQ(platform::ReadInputFile(Path("file"), 16), bytes);
            EXPECT_EQ(c.error, nullptr);
        } catch (const platform::InputFileError& error) {
            ASSERT_NE(c.error, nullptr) << error.what();
            EXPECT_EQ(std::string(error.what()), c.error);
        }
    }
    EXPECT_THROW(
        {
            try {
                platform::ReadInputFile(Path("нет"), 16);
            } catch (const platform::InputFileError& error) {
                EXPECT_EQ(std::string(error.what()), "нет такого файла или папки");
                throw;
            }
        },
        platform::InputFileError);
}

} // namespace
