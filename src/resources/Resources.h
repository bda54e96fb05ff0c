#pragma once

// The compiled-in images live in the static core library; a static library's resources are
// registered only when something asks for them. Called by main() and by tests that need them.
void initDashcamResources();
