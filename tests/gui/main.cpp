#include <QApplication>
#include <gtest/gtest.h>

#include "spreadsheet/engine/formats/book_reading.h"
#include "tests/support/reader_in_process.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Here the job's thread reads journals while this thread paints and allocates. A fork
    // copies whatever lock another thread holds at that moment, and the sanitizers'
    // allocator has no fork handlers: the child would wait on it for good. The child
    // process itself is tested in the unit tests.
    engine::SetReaderIsolation({testreader::RunInThisProcess, std::chrono::seconds(120)});
    return RUN_ALL_TESTS();
}
