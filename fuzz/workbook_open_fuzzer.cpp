// A journal of any content, opened and read the way the counter-table job does: the session
// opens it through the engine, reads its rows and closes it again. Whatever the bytes, the
// outcome is a workbook or a clear error, never a crash or a half-open book. The targets
// xls_open, xlsx_open and ods_open differ by their seeds only.
//
// The reader runs in this process, not in its child: its coverage guides the fuzzer, and
// whatever it does wrong shows here.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "fuzz/memory_file.h"
#include "readers/int_conversion.h"
#include "session/excel_class.h"
#include "spreadsheet/engine/formats/reader_program.h"
#include "spreadsheet/engine/model/application.h"
#include "spreadsheet/engine/server/dispatch.h"
#include "tests/support/reader_in_process.h"
#include "tests/support/scripted_dialogs.h"

namespace {

// A fresh engine per input, so nothing carries over from one input to the next.
class FreshEngine : public automation::ServerRegistry {
public:
    automation::Object GetActiveObject(const std::string& progId) override {
        throw automation::AutomationError(progId, "not running");
    }
    automation::Object CreateObject(const std::string&) override {
        app = engine::NewApplication(2);
        return engine::ApplicationObject(app);
    }
    std::shared_ptr<engine::Application> app;
};

void Require(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const bool readHere = [] {
        engine::SetReaderIsolation({.run = testreader::RunInThisProcess});
        return true;
    }();
    (void)readHere;
    const MemoryFile file(data, size);
    FreshEngine registry;
    fake::ScriptedDialogs dialogs;
    SessionEnv env;
    env.registry = &registry;
    env.dialogs = &dialogs;
    {
        Excel_Class session(env);
        session.Connect();
        Require(dialogs.Messages().empty());
        try {
            session.MatchJournal(file.Path());
        } catch (const ConversionError&) {
            // A cell that is no whole number: the job reports it.
        }
        const bool opened = !session.journalBook.Empty();
        // Opened, or refused with the one box the job shows for it.
        Require(opened == dialogs.Messages().empty());
        const int books = registry.app->Read(
            [](const engine::Application& a) { return static_cast<int>(a.Workbooks().size()); });
        Require(books == (opened ? 2 : 1));
        if (opened)
            session.CloseJournalBook();
    }
    const int books = registry.app->Read(
        [](const engine::Application& a) { return static_cast<int>(a.Workbooks().size()); });
    Require(books == 1);
    return 0;
}
