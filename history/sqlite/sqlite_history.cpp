#include "history/sqlite/sqlite_history.h"

#include <filesystem>
#include <sys/stat.h>
#include <system_error>

#include "history/sqlite/sqlite_connection.h"
#include "history/store/sql_history.h"
#include "platform/error_text.h"

namespace history {

namespace {

using Kind = HistoryError::Kind;

struct FileKind {
    bool (*is)(mode_t);
    const char* name;
};
bool IsFolder(mode_t mode) {
    return S_ISDIR(mode);
}
bool IsDevice(mode_t mode) {
    return S_ISCHR(mode) || S_ISBLK(mode);
}
bool IsFifo(mode_t mode) {
    return S_ISFIFO(mode);
}
bool IsSocket(mode_t mode) {
    return S_ISSOCK(mode);
}
constexpr FileKind kNotFiles[] = {
    {&IsFolder, "папка"},
    {&IsDevice, "устройство"},
    {&IsFifo, "канал (FIFO)"},
    {&IsSocket, "сокет"},
};

// Only a regular file is opened, or a place where none is yet: SQLite would read a device
// or wait on a FIFO, and make its journal beside it.
void RefuseAnythingButAFile(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode))
        return;
    const char* kind = "не обычный файл";
    for (const FileKind& k : kNotFiles)
        if (k.is(info.st_mode))
            kind = k.name;
    throw HistoryError(Kind::NotAHistory,
                       "История отчетов \"" + path + "\" - " + kind +
                           ": история бывает только в обычном файле или там, где файла еще "
                           "нет; ничего не открыто и не создано.");
}

// The folder is made for a new history; a path that cannot be made is the history's
// place being out of reach.
void MakeFolder(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty())
        return;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        throw HistoryError(Kind::CannotOpen,
                           "История отчетов \"" + path + "\": не удалось создать папку \"" +
                               folder.string() + "\": " + platform::SystemErrorText(error.value()));
}

} // namespace

std::unique_ptr<HistoryStore> OpenSqliteHistory(const std::string& path,
                                                const SqliteOptions& options) {
    RefuseAnythingButAFile(path);
    MakeFolder(path);
    return OpenSqlHistory(
        std::make_unique<sqlite::Connection>(path, static_cast<int>(options.busyTimeout.count())));
}

} // namespace history
