#pragma once

#include <string_view>

// What each counter group's title means, for whoever reads the code or the settings
// dialog; the workbook never gets it.

// The note of a counter group (an index into kCounterGroups): the one that names the
// group's "TGRP" or "DLU" title. Empty when there is none.
std::string_view GroupNote(int group);
