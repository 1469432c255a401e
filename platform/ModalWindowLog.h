#pragma once
// Every modal window is named in the log as it comes up: its class, object name and title (and a
// box's text), so a log that ends inside a modal loop says which window held it.
namespace platform {

// Installs the application's watch once; later calls do nothing. GUI thread.
void InstallModalWindowLog();

}
