#pragma once

// The journal's file dialog: "*.xls" first, as it always was, then one entry for every
// kind of workbook the journal may be.
inline constexpr const char* kJournalFilter = "*.xls|*.xls|Книги|*.xls;*.xlsx;*.ods";

// The status line's texts, drawn at (10, 10) of the window: a job has started, has ended,
// was cut short; a comparison was given up before it began.
inline constexpr const char* kStatusStarted = "ПРОЦЕСС ПОШЕЛ";
inline constexpr const char* kStatusFinished = "ПРОЦЕСС ЗАВЕРШЕН";
inline constexpr const char* kStatusInterrupted = "ПРОЦЕСС ПРЕРВАН";
inline constexpr const char* kStatusComparisonCancelled = "СРАВНЕНИЕ ОТМЕНЕНО";
