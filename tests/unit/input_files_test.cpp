// Outputs that would replace an input of the run: refused by every writer, whatever name
// the output is given for the input file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

#include "platform/atomic_file.h"
#include "platform/input_files.h"
#include "spreadsheet/engine/formats/xlsx_writer.h"
#include "spreadsheet/engine/model/application.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;
using testfiles::ReadFile;
using testfiles::WriteFile;

class InputFiles : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(dir / "sub"); }

    testfiles::ScratchFolder scratch{"pelvar_inputs"};
    const fs::path& dir = scratch.Path();
};

void SaveABook(const std::string& path) {
    const auto app = engine::NewApplication(1);
    app->Modify([&](engine::Application& a) {
        const auto book = a.AddWorkbook();
        book->Sheet(0).SetValue(engine::CellRange::Cell(1, 1), std::string("итог"));
        engine::SaveWorkbook(*book, path);
    });
}

TEST_F(InputFiles, AnOutputNamingAnInputIsRefusedWhateverTheName) {
    const fs::path input = dir / "журнал.xlsx";
    WriteFile(input, "the journal");
    fs::create_hard_link(input, dir / "link.xlsx");
    fs::create_symlink(input, dir / "symlink.xlsx");
    platform::NoteInputFile(input.string());

    const std::string names[] = {
        input.string(),
        (dir / "sub" / ".." / "журнал.xlsx").string(),
        (dir / "link.xlsx").string(),
        (dir / "symlink.xlsx").string(),
    };
    const std::function<void(const std::string&)> writers[] = {
        [](const std::string& path) { platform::WriteFileAtomically(path, "result"); },
        SaveABook,
    };
    for (const std::string& name : names) {
        for (const auto& write : writers) {
            SCOPED_TRACE(name);
            try {
                write(name);
                ADD_FAILURE() << "written";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()),
                          "Файл результата совпадает с входным файлом \"" + input.string() + "\"");
            }
            EXPECT_EQ(ReadFile(input), "the journal");
        }
    }
    EXPECT_EQ(testfiles::FilesIn(dir),
              (std::vector<std::string>{"link.xlsx", "sub", "symlink.xlsx", "журнал.xlsx"}));
}

TEST_F(InputFiles, OtherFilesAndLaterFilesUnderAnInputsNameAreWritten) {
    const fs::path input = dir / "отчет.txt";
    WriteFile(input, "report");
    platform::NoteInputFile(input.string());

    // Another file, and a copy of the input.
    platform::WriteFileAtomically((dir / "new.cf").string(), "commands");
    fs::copy_file(input, dir / "copy.txt");
    platform::WriteFileAtomically((dir / "copy.txt").string(), "result");
    EXPECT_EQ(ReadFile(dir / "copy.txt"), "result");

    // The input replaced by a new file under its name; a link keeps the old one, so that the
    // new one cannot get its inode.
    fs::create_hard_link(input, dir / "old.txt");
    fs::remove(input);
    WriteFile(input, "a later file");
    platform::WriteFileAtomically(input.string(), "result");
    EXPECT_EQ(ReadFile(input), "result");
}

// A journal saved again by its editor (a new file renamed over the old one) and picked again
// is that run's input from then on.
TEST_F(InputFiles, AnInputNotedAgainIsKnownByWhatItIsNow) {
    const fs::path journal = dir / "журнал.xls";
    WriteFile(journal, "first");
    platform::NoteInputFile(journal.string());
    fs::create_hard_link(journal, dir / "before.xls");
    WriteFile(dir / "saving.tmp", "second");
    fs::rename(dir / "saving.tmp", journal);
    platform::NoteInputFile(journal.string());
    try {
        platform::WriteFileAtomically(journal.string(), "result");
        ADD_FAILURE() << "written";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Файл результата совпадает с входным файлом \"" + journal.string() + "\"");
    }
    EXPECT_EQ(ReadFile(journal), "second");
}

} // namespace
