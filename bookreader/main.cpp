// pelvar-read-book PATH: reads the workbook at PATH for the program that started it and
// writes what it holds to standard output. A file can make a reader misbehave; here that
// stays in this process, under the limits its caller sets.

#include <unistd.h>

#include "platform/child_process.h"
#include "spreadsheet/engine/formats/workbook_reader.h"

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    if (!platform::AwaitLimits())
        return 1;
    return engine::ReadWorkbookInto(argv[1], STDOUT_FILENO);
}
