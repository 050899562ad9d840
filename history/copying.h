#pragma once

#include <functional>

#include "history/store/history_store.h"

namespace history {

struct CopyCount {
    int copied = 0;
    int keptAlready = 0;
    int marks = 0; // of lines the staff know already
};

// Every report of from, oldest first, into to with its facts as they were kept (its name,
// times and content hash) and its lines; each in a transaction of its own, so that a copy
// cut short can be run again. A report to holds already is passed over. progress(done,
// total) after each report. Then the marks of the lines the staff know: one to has of the
// same line stays when it is as new or newer.
CopyCount CopyReports(HistoryStore& from, HistoryStore& to,
                      const std::function<void(int, int)>& progress = {});

} // namespace history
