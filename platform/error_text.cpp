/*
 * Turns error numbers, exceptions and signal numbers into Russian texts for the user.
 * SystemErrorText maps common errno values to fixed phrases and names any other by its number;
 * ErrorText picks a phrase for standard-library exceptions by their dynamic type and shows any
 * other exception's own text; SignalText does the same for signals that end a child.
 */
#include "platform/error_text.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <new>
#include <system_error>

namespace platform {

std::string SystemErrorText(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return "нет доступа";
    case EROFS:
        return "диск или папка только для чтения";
    case ENOENT:
        return "нет такого файла или папки";
    case ENOTDIR:
        return "часть пути не является папкой";
    case EISDIR:
        return "это папка, а не файл";
    case EEXIST:
        return "файл уже существует";
    case ENOSPC:
        return "на диске нет места";
    case EDQUOT:
        return "исчерпана дисковая квота";
    case EFBIG:
        return "файл слишком велик";
    case ENAMETOOLONG:
        return "слишком длинное имя";
    case ELOOP:
        return "в пути слишком много ссылок";
    case EMFILE:
    case ENFILE:
        return "открыто слишком много файлов";
    case ENOMEM:
        return "недостаточно памяти";
    case EAGAIN:
        return "ресурс временно недоступен";
    case EBUSY:
    case ETXTBSY:
        return "файл занят";
    case EXDEV:
        return "нельзя переместить файл на другой диск";
    case EIO:
        return "ошибка ввода-вывода";
    case EINVAL:
        return "недопустимое имя или параметр";
    default:
        // Any number not listed is shown as the phrase followed by its value.
        return "системная ошибка " + std::to_string(error);
    }
}

std::string ErrorText(const std::exception& error) {
    // Tested before system_error because filesystem_error derives from it; this branch also names
    // the file when there is one.
    if (const auto* file = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
        const std::string reason = SystemErrorText(file->code().value());
        return file->path1().empty() ? "Ошибка файла: " + reason
                                     : "Ошибка файла \"" + file->path1().string() + "\": " + reason;
    }
    // Only the generic and system categories hold errno values that SystemErrorText knows; codes
    // of other categories fall through to what().
    if (const auto* system = dynamic_cast<const std::system_error*>(&error))
        if (system->code().category() == std::generic_category() ||
            system->code().category() == std::system_category())
            return "Системная ошибка: " + SystemErrorText(system->code().value());
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return "Недостаточно памяти";
    // Any other exception's own text is shown unchanged.
    return error.what();
}

std::string SignalText(int signal) {
    switch (signal) {
    case SIGSEGV:
    // Both memory faults share one text; signals not listed are named by number.
    case SIGBUS:
        return "обращение к недоступной памяти";
    case SIGABRT:
        return "аварийный останов";
    case SIGFPE:
        return "ошибка вычисления";
    case SIGKILL:
        return "принудительно снят";
    default:
        return "сигнал " + std::to_string(signal);
    }
}

} // namespace platform
