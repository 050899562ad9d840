#include "app/message_loop.h"

#include <QApplication>

#include "app/main_window.h"
#include "spreadsheet/engine/view/window_host.h"

void RunMessageLoop(engine::EngineWindowHost& engineWindow) {
    QApplication::exec();
    delete Form1; // still here only when the loop ended some other way
    while (!engineWindow.ReadyToEnd())
        QApplication::exec();
}
