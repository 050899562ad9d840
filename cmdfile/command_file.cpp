#include "cmdfile/command_file.h"

#include "platform/atomic_file.h"
#include "platform/dialogs.h"

namespace cmdfile {

namespace {

void AddLine(std::string& text, const std::string& line) {
    text += line;
    text += "\r\n";
}

} // namespace

std::string CommandFileText(const sTeck<Small_tApoint>& rows) {
    std::string text;
    AddLine(text, "<CMDFILE;");
    AddLine(text, "<SETCFOPT:ACKCFS=ALL;");
    AddLine(text, "<ACTOUTDIV:FILE=PT.PCMAC,MODE=OVWR,ACKCF=ALL,VSN=VSN001;");
    for (int i = 0; i < 4; ++i)
        AddLine(text, "");
    for (int i = 0; i < rows.Count(); ++i) {
        const Small_tApoint row = rows.At(i);
        AddLine(text, "<DISPPCMAC:LTG=" + std::to_string(row.ltg1) + "-" +
                          std::to_string(row.ltg2) + ",PDCLNK=" + std::to_string(row.pdcLink) +
                          ";");
    }
    for (int i = 0; i < 4; ++i)
        AddLine(text, "");
    AddLine(text, "<DECOUTDIV;");
    AddLine(text, "<RESETCFOPT;");
    AddLine(text, "<ENDFILE;");
    return text;
}

bool SaveCommandFile(const std::string& text, platform::FileDialog& saveDialog,
                     platform::UserDialogs& dialogs) {
    // The main window sets the same filter; set here too so the dialog never offers another.
    saveDialog.SetFilter("*.cf|*.cf");
    if (!saveDialog.Execute(dialogs))
        return false;
    // An old file is replaced whole or kept.
    platform::WriteFileAtomically(saveDialog.FileName(), text);
    return true;
}

} // namespace cmdfile
