#pragma once

class MainWindow;

// The engine's notification callback: hands (type, current, duration) to the window's
// _playerPlaying signal, which the window receives later in the GUI thread. Called from the
// engine's presentation thread; touches nothing else. A null window is ignored.
void playerCallback(MainWindow *window, int type, double current, double duration);
