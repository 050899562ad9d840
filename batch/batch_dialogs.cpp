#include "batch/batch_dialogs.h"

void BatchDialogs::MessageBox(const std::string& text, const std::string& /*caption*/,
                              platform::MsgIcon /*icon*/) {
    throw BatchError(text);
}

std::optional<std::string> BatchDialogs::RunFileDialog(platform::FileDialogKind kind,
                                                       const std::string& /*filter*/,
                                                       const std::string& /*fileName*/) {
    if (kind == platform::FileDialogKind::Save && !saveTarget_.empty())
        return saveTarget_;
    return std::nullopt;
}
