#pragma once

#include <string>

// The two reports of a comparison, older first: a pair chosen the wrong way round shows
// every reset as growth. The comparison runs all the same; the user is told.
namespace compare {

// «Отчет "older" новее отчета "newer": возможно, они перепутаны.» when the file given as
// the older report was modified after the newer one; empty otherwise, and when either
// time cannot be read.
std::string SwappedReportsWarning(const std::string& older, const std::string& newer);

// The two reports as the comparison's summary names them, each by its file's name and the
// time the file was last written: «старый "март.txt" от 05.03.2026 08:00, новый
// "апрель.txt" от 05.04.2026 08:00». A report without a file is named by its part alone.
std::string ComparedReportsText(const std::string& older, const std::string& newer);

} // namespace compare
