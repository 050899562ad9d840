#pragma once

namespace engine {
class EngineWindowHost;
}

// Runs the message loop until the main window is gone and the engine's window lets the
// program end. No workbook the user has seen is dropped unasked: a cancel, or a save that
// fails, brings the engine's window back and the loop goes on.
void RunMessageLoop(engine::EngineWindowHost& engineWindow);
