#include <string>

#include "platform/atomic_file.h"
#include "platform/dialogs.h"
#include "spreadsheet/excel_class.h"

namespace {

void AddLine(std::string& text, const std::string& line) {
    text += line;
    text += "\r\n";
}

} // namespace

bool Excel_Class::WriteCommandFile(const std::string& path, platform::FileDialog& saveDialog) {
    ReadJournal(path);
    CloseJournalBook();

    std::string text;
    AddLine(text, "<CMDFILE;");
    AddLine(text, "<SETCFOPT:ACKCFS=ALL;");
    AddLine(text, "<ACTOUTDIV:FILE=PT.PCMAC,MODE=OVWR,ACKCF=ALL,VSN=VSN001;");
    for (int i = 0; i < 4; ++i)
        AddLine(text, "");
    for (int i = 0; i < journalRows.Count(); ++i) {
        const Small_tApoint row = journalRows.At(i);
        AddLine(text, "<DISPPCMAC:LTG=" + std::to_string(row.ltg1) + "-" +
                          std::to_string(row.ltg2) + ",PDCLNK=" + std::to_string(row.pdcLink) +
                          ";");
    }
    for (int i = 0; i < 4; ++i)
        AddLine(text, "");
    AddLine(text, "<DECOUTDIV;");
    AddLine(text, "<RESETCFOPT;");
    AddLine(text, "<ENDFILE;");

    // The main window sets the same filter; set here too so the dialog never offers another.
    saveDialog.SetFilter("*.cf|*.cf");
    if (!saveDialog.Execute(Dialogs()))
        return false;
    // The name exactly as chosen, no extension added; an old file is replaced whole or kept.
    platform::WriteFileAtomically(saveDialog.FileName(), text);
    return true;
}
